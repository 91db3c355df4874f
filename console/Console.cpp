#include "console/Console.h"

#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include "widgets/CcTalkPage.h"
#include "widgets/RadioGroup.h"
#include "widgets/Shape.h"
#include "widgets/SharedState.h"
#include "console/BitPanels.h"
#include "console/CommandExecutor.h"
#include "console/CommandListPanel.h"
#include "widgets/ErrorReport.h"
#include "console/ManualFrames.h"
#include "console/MemoryBlocks.h"

struct Console::Impl {
    Impl(CcTalkPage& page, SharedState& state, cctalk::Link& link, const ErrorReport& errors)
        : context{page, state, link, errors},
          commandList(context),
          panels(page, state),
          memory(context),
          frames(context),
          executor(context, panels, memory, frames) {}

    void bindControls();

    ConsoleContext context;
    CommandListPanel commandList;
    BitPanels panels;
    MemoryBlocks memory;
    ManualFrames frames;
    CommandExecutor executor;
    // Owns the connections, so that none outlives the console.
    QObject receiver;
};

void Console::Impl::bindControls() {
    CcTalkPage& page = context.page;
    QObject::connect(page.ListBox1, &QListWidget::itemSelectionChanged, &receiver,
                     [this] { commandList.ListBox1Click(); });
    QObject::connect(page.ListBox1, &QListWidget::itemClicked, &receiver,
                     [this] { commandList.ListBox1Click(); });
    QObject::connect(page.ListBox1, &QListWidget::itemDoubleClicked, &receiver,
                     [this] { executor.ExecuteCommand(0); });
    QObject::connect(page.Naredi, &QPushButton::clicked, &receiver, [this] { executor.ExecuteCommand(0); });
    QObject::connect(page.ScrollBar1, &QScrollBar::valueChanged, &receiver,
                     [this] { commandList.ScrollBar1Change(); });
    QObject::connect(page.Button27, &QPushButton::clicked, &receiver,
                     [this] { RunReported(context.errors, [this] { frames.Button27Click(); }); });
    QObject::connect(page.RadioGroup1, &RadioGroup::clicked, &receiver,
                     [this] { frames.RadioGroup1Click(); });
    for (Shape* lamp : page.Shapes) {
        if (!lamp) continue;
        QObject::connect(lamp, &Shape::pressed, &receiver,
                         [this](Shape* shape, Qt::MouseButton button, Qt::MouseButtons held,
                                Qt::KeyboardModifiers modifiers, bool secondOfDoubleClick) {
                             panels.ShapeMouseDown(shape, button, held, modifiers, secondOfDoubleClick);
                         });
    }
    for (Shape* channel : context.state.ChannelShapes) {
        if (!channel) continue;
        QObject::connect(channel, &Shape::pressed, &receiver,
                         [this](Shape* shape) { panels.kanaliMouseDown(shape); });
    }
}

Console::Console(CcTalkPage& page, SharedState& state, cctalk::Link& link, const ErrorReport& errors)
    : m_impl(std::make_unique<Impl>(page, state, link, errors)) {
    m_impl->bindControls();
}

Console::~Console() = default;

void Console::LoadHelpTexts() {
    m_impl->commandList.LoadHelpTexts();
}

void Console::ExecuteCommand(std::uint8_t header) {
    m_impl->executor.ExecuteCommand(header);
}
