// TFormStart, the main window (851 x 653, borderless, the title bar moves it): the banner strip
// (its browser loaded from its module and made when the strip is first shown, after the run's first
// request, in a window of its own embedded at the strip's place, so that the main window keeps its
// plain surface and no OpenGL driver is loaded before it is drawn; as root, or with the module
// missing, none: the strip keeps its plain panel, fetches no banners and one trace line says why; a
// module that will not load is found out when the strip is first shown, and the strip likewise
// keeps its panel), the update tree with the download button, the progress bar with
// the status text over it, the tray icon and the five timers; it owns the step machine and is its
// view, dialogs and the tree's window, and gives the download-error dialog its Proxy button (the
// proxy dialog, as the tray menu opens it). StartUp runs once before the event loop. Messages to
// the window come as datagrams on the socket named TFormStart (45102 'A' message list on the
// options button, 'Q' the debug options once before the install steps, 16 ends the run without
// questions, as the tray menu's exit does).
#include "ui/mainwindow/start_form.h"

#include "connection/ruv_dm.h"
#include "environment/forms/dialog_keys.h"
#include "environment/forms/dialog_place.h"
#include "environment/my_setup.h"
#include "install/download_manager.h"
#include "install/forms/dowlnoad_form.h"
#include "install/forms/form_message.h"
#include "platform/debug_trace.h"
#include "platform/file_version.h"
#include "ui/advert_manager.h"
#include "ui/update_step_machine.h"
#include "ui/user_caption.h"
#include "ui/window_font.h"
#include "ui/window/banner_browser.h"
#include "ui/window/banner_browser_loader.h"
#include "ui/window/banner_window.h"
#include "ui/window/busy_cover.h"
#include "ui/window/download_button.h"
#include "ui/window/group_frame.h"
#include "ui/window/header_picture.h"
#include "ui/window/show_baloon.h"
#include "ui/window/status_line.h"
#include "ui/window/update_tree_widget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSocketNotifier>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <initializer_list>

TFormStart *FormStart = nullptr;

namespace {

const QString kWindowClass = QStringLiteral("TFormStart");
// The browser's place in the banner strip; a banner is 816 x 100 pixels.
constexpr QRect kBannerPlace(14, 22, 816, 100);

// Palettes and fonts rather than style sheets: a style sheet makes Qt parse
// it and restyle the widget through a style of its own, which showed in the
// window's start.
void SetColour(QWidget *widget, std::initializer_list<QPalette::ColorRole> roles, const QColor &colour)
{
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role : roles)
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

void SetBold(QWidget *widget, bool italic = false)
{
    QFont font = widget->font();
    font.setBold(true);
    font.setItalic(italic);
    widget->setFont(font);
}

QLabel *ColouredText(const QString &text, const char *colour, bool italic, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    SetColour(label, {QPalette::WindowText}, QColor(QLatin1String(colour)));
    SetBold(label, italic);
    return label;
}

} // namespace

TFormStart::TFormStart(const TFormStartParts &parts, QWidget *parent)
    : QWidget(parent)
    , OpenAddress([](const QString &url) { QDesktopServices::openUrl(QUrl(url)); })
    , CanStartBrowser(&CanStartBannerBrowser)
    , BrowserModule(BannerBrowserModulePath())
    , ops_(parts.operations)
    , dialogs_(parts.dialogs)
    , agreementNeeded_(parts.agreementNeeded)
{
    setObjectName(kWindowClass);
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Quillon"));
    setFont(QFont(WindowFontFamily(), 8));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildTitleBar();
    BuildMiddle();
    BuildBannerStrip();
    BuildUpdatesGroup();
    BuildBottomBar();

    mainBar_ = std::make_unique<TWidgetProgressBar>(MainProgressBarWidget);
    tree_ = std::make_unique<TUpdateTree>(*tvItems, *this);
    tvItems->SetTree(tree_.get());
    tvItems->SetDownloadButton(butPobieraj);
    machine_ = std::make_unique<TUpdateStepMachine>(
        TUpdateRunParts {*this, *this, *engine_, poster_, timers_, process_, ops_});
    ConnectTimers();
    ConnectTray();
    // Before the press is handled: what it starts may fail anew.
    connect(butPobieraj, &QPushButton::pressed, this, [this] { machine_->ClearDownloadFailures(); });
    TShowBaloon::SetMainForm(this, &tray_);
    // A failed download offers the proxy settings, as the tray menu does.
    TFormMessage::SetProxyDialog([this] { TrProxyOptionsClick(); });
    TFormMessage::SetMainForm(this);
    ListenForMessages();
    // The window's buttons answer Enter as the dialogs' do.
    PressFocusedButtonOnEnter(*this);
    FollowDefaultButton();
    FitIntoScreen();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { FitIntoScreen(); });
}

// The design's size where the screen has room for it, else the screen's
// room, its middle scrolling; centred, with the title bar (the only handle
// to move the borderless window) and the buttons below on the screen.
void TFormStart::FitIntoScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, kWidth, kHeight);
    // The middle scrolls sideways only where the window is narrower than
    // its design, and up and down only where it cannot give the tree less
    // room; it lays its parts out as the design does otherwise.
    QWidget *content = middle_->widget();
    content->setMinimumSize(kWidth - 2 * middle_->frameWidth(), content->minimumSizeHint().height());
    const QSize frame = frameGeometry().size() - size();
    setFixedSize(QSize(kWidth, kHeight).boundedTo(room.size() - frame));
    QRect place(QPoint(), frameGeometry().size());
    place.moveCenter(room.center());
    move(KeptInside(place, room));
}

TFormStart::~TFormStart()
{
    disconnect(focusWatch_);
    butPobieraj->removeEventFilter(this);
    TShowBaloon::SetMainForm(nullptr, nullptr);
    TFormMessage::SetProxyDialog({});
    TFormMessage::SetMainForm(nullptr);
    if (RuvDM) {
        RuvDM->SetProgressCallback({});
        RuvDM->SetIdleCallback({});
    }
}

void TFormStart::BuildTitleBar()
{
    TopBar = new QWidget(this);
    TopBar->setFixedHeight(27);
    TopBar->setAutoFillBackground(true);
    SetColour(TopBar, {QPalette::Window, QPalette::Button}, QColor(0x2f, 0x3f, 0x55));
    SetColour(TopBar, {QPalette::WindowText, QPalette::ButtonText}, Qt::white);
    TopBar->installEventFilter(this);
    WindowTitle = new QLabel(QStringLiteral("Quillon"), TopBar);
    SetBold(WindowTitle);
    butMinimizeWindow = new QToolButton(TopBar);
    butMinimizeWindow->setText(QStringLiteral("_"));
    butMinimizeWindow->setFixedSize(32, 27);
    butCloseWindow = new QToolButton(TopBar);
    butCloseWindow->setText(QStringLiteral("x"));
    butCloseWindow->setFixedSize(32, 27);
    auto *bar = new QHBoxLayout(TopBar);
    bar->setContentsMargins(8, 0, 0, 0);
    bar->setSpacing(0);
    bar->addWidget(WindowTitle);
    bar->addStretch();
    bar->addWidget(butMinimizeWindow);
    bar->addWidget(butCloseWindow);
    connect(butMinimizeWindow, &QToolButton::clicked, this, [this] { TrayIconDblClick(); });
    connect(butCloseWindow, &QToolButton::clicked, this, [this] { machine_->CloseProgram(); });
    layout()->addWidget(TopBar);
}

// Between the title bar and the buttons: the header picture, the banner
// strip and the update tree, at the design's size where the window has it,
// scrolled where a small screen gives the window less.
void TFormStart::BuildMiddle()
{
    middle_ = new QScrollArea(this);
    middle_->setFrameShape(QFrame::NoFrame);
    middle_->setWidgetResizable(true);
    // The keys go to the controls in it, not to the area round them.
    middle_->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(middle_);
    middleLayout_ = new QVBoxLayout(content);
    middleLayout_->setContentsMargins(0, 0, 0, 0);
    middleLayout_->setSpacing(0);
    middle_->setWidget(content);
    static_cast<QVBoxLayout *>(layout())->addWidget(middle_, 1);

    ImageTopVM = new QLabel(content);
    ImageTopVM->setFixedSize(kWidth, 61);
    // Its picture comes with the texts (ApplyTexts), before the window shows.
    middleLayout_->addWidget(ImageTopVM);
}

void TFormStart::BuildBannerStrip()
{
    gbBanery = new TGroupFrame(QStringLiteral("W naszej najnowszej ofercie"), middle_->widget());
    gbBanery->setFixedSize(845, 133);
    // Over the strip until a page has loaded, and where the browser may not
    // start, for good.
    TempImagePanel = new QLabel(gbBanery);
    TempImagePanel->setGeometry(kBannerPlace);
    TempImagePanel->setAutoFillBackground(true);
    SetColour(TempImagePanel, {QPalette::Window}, QColor(0xdf, 0xe7, 0xf1));
    auto *box = new QHBoxLayout;
    box->setContentsMargins(3, 4, 3, 0);
    box->addWidget(gbBanery);
    middleLayout_->addLayout(box);
}

// The web engine's libraries and its helper processes take longer to start
// than all the rest of the program, so the browser is a module of its own,
// loaded and made when the strip is first shown, after the run has asked the
// server. The run never waits for it: where it may not start, or its module
// is missing or will not load, the strip keeps its panel.
bool TFormStart::BrowserAllowed()
{
    if (!browserAsked_) {
        browserAsked_ = true;
        browserAllowed_ = true;
        if (!CanStartBrowser || !CanStartBrowser())
            DoWithoutBrowser(QString());
        else if (!QFileInfo::exists(BrowserModule))
            DoWithoutBrowser(BrowserModule + QStringLiteral(" is missing"));
    }
    return browserAllowed_;
}

void TFormStart::DoWithoutBrowser(const QString &reason)
{
    browserAllowed_ = false;
    QString line = QStringLiteral("the banner strip shows without its browser");
    if (!reason.isEmpty())
        line += QStringLiteral(": ") + reason;
    DebugTrace(QUILLON_TRACE_UNIT, __LINE__, line);
}

IBannerBrowser *TFormStart::BannerBrowser()
{
    if (CppWebBrowserBanery || !BrowserAllowed())
        return CppWebBrowserBanery;
    QString error;
    auto window = std::make_unique<TBannerWindow>(gbBanery, kBannerPlace, TempImagePanel->palette());
    CppWebBrowserBanery = LoadBannerBrowser(BrowserModule, window->Inside(), error);
    if (!CppWebBrowserBanery) {
        DoWithoutBrowser(error);
        return nullptr;
    }
    bannerWindow_ = std::move(window);
    QWidget *strip = CppWebBrowserBanery->Widget();
    strip->setGeometry(QRect(QPoint(), kBannerPlace.size()));
    CppWebBrowserBanery->SetDocumentComplete([this](bool) { DocumentComplete(); });
    strip->show();
    bannerWindow_->Show();
    return CppWebBrowserBanery;
}

void TFormStart::BuildUpdatesGroup()
{
    gbAktualizacje = new TGroupFrame(QStringLiteral("Aktualizacje do pobrania"), middle_->widget());
    auto *group = new QVBoxLayout(gbAktualizacje);
    tvItems = new TUpdateTreeWidget(gbAktualizacje);
    tvItems->setIndentation(19);
    connect(tvItems, &QTreeWidget::itemClicked, this, [this] {
        if (CoverImage->isVisible())
            tvItems->clearSelection();
    });
    group->addWidget(tvItems, 1);
    NothingToShowText = ColouredText(QStringLiteral("Brak plików do aktualizacji"), "#45AB33", true, gbAktualizacje);
    NothingToShowText->hide();
    group->addWidget(NothingToShowText);
    RunProblemText = ColouredText(QString(), "#E91F1F", false, gbAktualizacje);
    RunProblemText->setWordWrap(true);
    RunProblemText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    RunProblemText->hide();
    group->addWidget(RunProblemText);
    CloseIcadText = ColouredText(QStringLiteral("Zamknij icada aby zainstalować pliki."), "#E91F1F", false, gbAktualizacje);
    CloseIcadText->hide();
    group->addWidget(CloseIcadText);
    MainProgressBarWidget = new QProgressBar(gbAktualizacje);
    MainProgressBarWidget->setFixedSize(826, 15);
    MainProgressBarWidget->setTextVisible(false);
    MainProgressBarWidget->hide();
    ProgressText = new TStatusLine(MainProgressBarWidget);
    ProgressText->setAlignment(Qt::AlignCenter);
    // Clear of the bar's frame at either end.
    ProgressText->setContentsMargins(4, 0, 4, 0);
    ProgressText->setGeometry(0, 0, 826, 15);
    // Dark, so that it reads on the fill and on the empty groove alike.
    SetColour(ProgressText, {QPalette::WindowText}, QColor(0x1a, 0x1a, 0x1a));
    SetBold(ProgressText);
    group->addWidget(MainProgressBarWidget);
    // The cover and the spinner lie over the tree while the window is busy.
    CoverImage = new TBusyCover(tvItems->viewport());
    CoverImage->hide();
    FilesIndicator = new TBusySpinner(tvItems);
    FilesIndicator->setGeometry(380, 90, 50, 50);
    FilesIndicator->hide();
    auto *box = new QHBoxLayout;
    box->setContentsMargins(3, 0, 3, 0);
    box->addWidget(gbAktualizacje);
    middleLayout_->addLayout(box, 1);
}

void TFormStart::BuildBottomBar()
{
    butPobieraj = new TDownloadButton(this);
    butPobieraj->setText(QStringLiteral("Pobierz aktualizacje"));
    butPobieraj->setFixedSize(211, 25);
    butPobieraj->hide();
    ActButton = new QPushButton(QStringLiteral("Aktualności"), this);
    ActButton->setFixedSize(129, 25);
    butAnuluj = new QPushButton(QStringLiteral("Zakończ"), this);
    butAnuluj->setFixedSize(129, 25);
    butOptionsWindow = new QToolButton(this);
    butOptionsWindow->setText(QStringLiteral("..."));
    butOptionsWindow->setFixedSize(25, 25);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 8);
    bar->addWidget(butOptionsWindow);
    bar->addWidget(ActButton);
    bar->addStretch();
    bar->addWidget(butPobieraj);
    bar->addWidget(butAnuluj);
    static_cast<QVBoxLayout *>(layout())->addLayout(bar);
    connect(ActButton, &QPushButton::clicked, this, [this] { AktualnosciButtonClick(); });
    connect(butAnuluj, &QPushButton::clicked, this, [this] { machine_->CloseProgram(); });
    connect(butOptionsWindow, &QToolButton::clicked, this, [this] { butOptionsWindowClick(); });
}

void TFormStart::ConnectTimers()
{
    timers_.SetHandler(EFormTimer::BeginTimer, [this] { machine_->BeginTimerTimer(); });
    timers_.SetHandler(EFormTimer::ProgressBarTimer, [this] { ProgressBarTimerTimer(); });
    timers_.SetHandler(EFormTimer::IcadRunTimer, [this] { machine_->IcadRunTimerTimer(); });
    timers_.SetHandler(EFormTimer::TimerCheckAccess, [this] { machine_->TimerCheckAccessTimer(); });
    timers_.SetHandler(EFormTimer::ExitTimer, [this] { machine_->ExitTimerTimer(); });
}

// After a dialog the keyboard comes back to the button that glows: Enter
// presses it and Tab goes on from it inside the window. While it cannot be
// pressed the tree holds the focus, and the button takes it once it can,
// unless the user has put the focus somewhere first. The first showing
// counts as after a dialog: the language question may have come before it.
void TFormStart::FollowDefaultButton()
{
    butPobieraj->installEventFilter(this);
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!givingFocus_ && now && now->window() == this)
            defaultFocusPending_ = false;
    });
}

void TFormStart::FocusDefaultButton()
{
    defaultFocusPending_ = true;
    GiveDefaultFocus();
}

void TFormStart::GiveDefaultFocus()
{
    if (!defaultFocusPending_ || QApplication::activeModalWidget())
        return;
    givingFocus_ = true;
    if (butPobieraj->isVisible() && butPobieraj->isEnabled()) {
        defaultFocusPending_ = false;
        butPobieraj->setFocus(Qt::OtherFocusReason);
    } else {
        const QWidget *focused = focusWidget();
        if (!focused || !focused->isVisible() || !focused->isEnabled())
            tvItems->setFocus(Qt::OtherFocusReason);
    }
    givingFocus_ = false;
}

bool TFormStart::event(QEvent *event)
{
    if (event->type() == QEvent::WindowUnblocked) {
        FocusDefaultButton();
    } else if (event->type() == QEvent::WindowActivate) {
        const QWidget *focused = focusWidget();
        if (!focused || !focused->isVisible() || !focused->isEnabled())
            FocusDefaultButton();
    }
    return QWidget::event(event);
}

// The download button is the window's default button: Enter that the
// widget with the focus leaves alone (the tree's, a label's) presses it
// while it can be pressed, as a dialog's default button is pressed. The
// window's other buttons take Enter themselves when they have the focus.
void TFormStart::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && butPobieraj->isVisible()
        && butPobieraj->isEnabled()) {
        butPobieraj->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The title bar moves the borderless window.
bool TFormStart::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == butPobieraj) {
        if (event->type() == QEvent::Show || event->type() == QEvent::EnabledChange)
            GiveDefaultFocus();
        return false;
    }
    if (watched == TopBar && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The window system's close (the window manager's close, Alt+F4) is the
// user's, as the title bar's button is: it goes through the close routine,
// which asks what closing now costs and closes the window itself when the
// answer is to leave, and ends the application then. Only that close, or
// one while the application ends, closes the window.
void TFormStart::closeEvent(QCloseEvent *event)
{
    if (closingItself_ || process_.IsTerminating()) {
        event->accept();
        return;
    }
    event->ignore();
    machine_->CloseProgram(ECloseRequest::AtWindow);
}

void TFormStart::CloseFromOutside(ECloseRequest request)
{
    machine_->CloseProgram(request);
}

void TFormStart::ApplyTexts()
{
    WindowTitle->setText(UserCaption(0, QStringLiteral("Quillon")) + QLatin1Char(' ') + GetOwnFileVersion());
    ImageTopVM->setPixmap(HeaderPicture(UserCaption(0, QStringLiteral("Quillon")), ImageTopVM->size()));
    setWindowTitle(WindowTitle->text());
    gbBanery->setTitle(UserCaption(116, gbBanery->title()));
    gbAktualizacje->setTitle(UserCaption(119, gbAktualizacje->title()));
    CloseIcadText->setText(UserCaption(24, CloseIcadText->text()));
    butPobieraj->setText(UserCaption(120, butPobieraj->text()));
    butAnuluj->setText(UserCaption(4, butAnuluj->text()));
    NothingToShowText->setText(UserCaption(136, NothingToShowText->text()));
    ActButton->setText(UserCaption(118, ActButton->text()));
    tray_.Pokaokno1->setText(UserCaption(100, tray_.Pokaokno1->text()));
    tray_.TrProxyOptions->setText(UserCaption(19, tray_.TrProxyOptions->text()));
    tray_.Pokaokno2->setText(UserCaption(4, tray_.Pokaokno2->text()));
}

void TFormStart::StartUp()
{
    // The texts go in before the window is first shown: its first frame
    // would show the design's Polish captions, replaced a moment later.
    ApplyTexts();
    if (Setup.Silent) {
        setWindowState(Qt::WindowMinimized);
        tray_.SetEnabled(true);
        tray_.SetIconVisible(true);
    } else {
        tray_.SetEnabled(false);
        tray_.SetIconVisible(false);
        showNormal();
        // A window manager hands a new window the keyboard; without one,
        // nobody does, and after the language question it stays with nobody.
        activateWindow();
        FocusDefaultButton();
    }
    // Two turns of the queue: the show's events, then what they posted (the
    // first paint among them).
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    TDownloadManager::GetInstance()->SetResumeTimer([this] { timers_.SetEnabled(EFormTimer::BeginTimer, true); });
    FMessagesMode = false;
    FBannerPageShown = false;
    tree_->FCheckEventsEnabled = true;
    machine_->StartUp();
    MainProgressBarWidget->hide();
    butPobieraj->hide();
    tree_->FAllBasesChoice = -1;
    if (RuvDM) {
        RuvDM->SetProgressCallback([this](int) { machine_->PostRunMessage(); });
        RuvDM->SetIdleCallback([this] { machine_->PostAliveMessage(); });
        // The server check comes two ticks from now.
        RuvDM->LoadHttpInBackground();
    }
    if (Setup.Force)
        machine_->PostHideMessage();
    if ((engine_->IsEngineRunning() && !Setup.Silent) || Setup.Force)
        timers_.SetEnabled(EFormTimer::IcadRunTimer, true);
    LockInterface(true);
}

// Our own messages come as datagrams to the socket named after the window
// class; a socket that cannot be bound only costs the technician's switches.
void TFormStart::ListenForMessages()
{
    listener_ = std::make_unique<platform::WindowMessageListener>(kWindowClass);
    if (!listener_->IsListening()) {
        DebugTrace(QUILLON_TRACE_UNIT, __LINE__, QStringLiteral("no window message socket for ") + kWindowClass);
        return;
    }
    messageNotifier_ = new QSocketNotifier(listener_->FileDescriptor(), QSocketNotifier::Read, this);
    connect(messageNotifier_, &QSocketNotifier::activated, this, [this] { ReadMessages(); });
}

void TFormStart::ReadMessages()
{
    while (const auto datagram = listener_->Receive(0)) {
        const auto received = platform::ParseMessageDatagram(*datagram);
        if (!received) {
            DebugTrace(QUILLON_TRACE_UNIT, __LINE__, QStringLiteral("malformed window message: ") + datagram->left(64));
            continue;
        }
        WndProc(received->message, received->wParam);
    }
}

void TFormStart::WndProc(platform::WindowMessage message, uintptr_t wParam)
{
    if (message != kPrivateMessage) {
        FMessagesMode = false;
    } else if (wParam == 'A') {
        FMessagesMode = true;
    } else if (wParam == 'Q') {
        if (machine_->FDebugDialogRequest == 0)
            machine_->FDebugDialogRequest = 1;
    } else {
        FMessagesMode = false;
    }
    // Then the ordinary dispatch: another program's close message cannot be
    // answered, so it leaves without the user's questions.
    if (message == kCloseMessage)
        CloseFromOutside();
}
