#include <QApplication>

#include "app/Form1.h"
#include "serial/SerialPortLine.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Form1 window(serial::RealLineFactory());
    window.addTrafficPage();
    window.show();
    return application.exec();
}
