#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <vector>

#include "app/Form1.h"

QString Form1::OpenCaption(int port) {
    return QStringLiteral("Vardeno 16.02.07 -- V_0.0.3.9 --             -----  COM %1  -----").arg(port + 1);
}

void Form1::Button4Click() {
    const QList<QListWidgetItem*> chosen = m_ccTalk.ListBox2->selectedItems();
    if (chosen.isEmpty()) return;
    const int port = m_ccTalk.ListBox2->row(chosen.first());
    const QList<QListWidgetItem*> baud = m_ccTalk.ListBox3->selectedItems();
    // With no rate chosen the code is out of range and the library keeps the line's rate.
    const int baudCode = baud.isEmpty() ? -1 : m_ccTalk.ListBox3->row(baud.first());
    OpenPort(static_cast<std::uint8_t>(port), static_cast<std::uint8_t>(baudCode));
    m_display.Button6->setEnabled(true);
}

void Form1::OpenPort(std::uint8_t port, std::uint8_t baudCode) {
    m_sio.SioDone(m_state.ComPort);
    m_state.ComPort = port;
    if (m_sio.SioReset(m_state.ComPort, 1024, 1024) < 0) {
        m_ccTalk.Iz_Podatci->setText(
            QStringLiteral("Cannot open serial port COM%1").arg(m_state.ComPort + 1));
        setWindowTitle(kStartCaption);
        return;
    }
    m_ccTalk.Iz_Podatci->setText(QStringLiteral("Serial port COM%1 is OPEN").arg(m_state.ComPort + 1));
    setWindowTitle(OpenCaption(m_state.ComPort));
    m_sio.SioBaud(m_state.ComPort, baudCode);
    m_sio.SioParms(m_state.ComPort, 0, 0, 8);
    m_sio.SioDTR(m_state.ComPort, 'S');
    m_sio.SioRTS(m_state.ComPort, 'S');
}

void Form1::BitBtn1Click() {
    const std::vector<std::uint8_t> burst(2000, 0x44);
    m_sio.SioSetInteger(m_state.ComPort, 'W', 1);
    m_sio.SioPuts(m_state.ComPort, burst.data(), static_cast<int>(burst.size()));
}
