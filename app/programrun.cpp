#include "app/programrun.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/appresources.h"
#include "app/ccapturecommand.h"
#include "app/cctestapp.h"
#include "app/cctestdlg.h"
#include "app/cfloatingwindow.h"
#include "app/cgnomebridge.h"
#include "app/cmonselection.h"
#include "app/commandline.h"
#include "app/cpopupmenu.h"
#include "app/csettingspage.h"
#include "app/csignalwatcher.h"
#include "app/csplashwindow.h"
#include "app/gnome/cgnomescreencapture.h"
#include "app/gnome/gnomesession.h"
#include "app/itrayicon.h"
#include "platform/hwlog.h"
#include "windows/languagefonts.h"
#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"

bool InstallQtTranslations()
{
    if (hwstrings::CurrentLanguage() != hwstrings::Language::Japanese) {
        return false;
    }
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(translator.release());
    return true;
}

void ChooseLanguageForFonts()
{
    // A Japanese desktop without a Japanese font would show boxes in every
    // window; English is readable with any font.
    if (hwstrings::CurrentLanguage() == hwstrings::Language::Japanese &&
        !hwstrings::FontsShowTexts(hwstrings::Language::Japanese)) {
        hwstrings::SetLanguage(hwstrings::Language::English);
        qCWarning(lcProgram,
                  "no installed font shows Japanese, so the windows are in English (a Japanese "
                  "font such as fonts-noto-cjk shows them in Japanese)");
    }
}

void SetUpApplication()
{
    ChooseLanguageForFonts();
    QApplication::setApplicationName(QStringLiteral("hueweave"));
    QApplication::setApplicationDisplayName(hwstrings::LoadString(hwstrings::IDS_APP_TITLE));
    InitAppResources();
    QApplication::setWindowIcon(AppIcon(kIconActive));
    InstallQtTranslations();
}

bool GnomeExtensionReady(CCTestApp& app, const QDBusConnection& bus)
{
    QString detail;
    const ExtensionPresence presence = QueryExtension(bus, &detail);
    if (presence == ExtensionPresence::Enabled) {
        qCInfo(lcProgram,
               "GNOME on Wayland: the screen, the hot keys and the indicator go "
               "through the GNOME Shell extension");
        return true;
    }
    const QString text = hwstrings::LoadString(hwstrings::IDS_GNOME_EXTENSION_NEEDED);
    qCWarning(lcProgram, "the GNOME Shell extension %s is not running (%s)", kGnomeExtensionUuid,
              qUtf8Printable(detail));
    std::fprintf(stderr, "hueweave: %s\n", text.toLocal8Bit().constData());
    app.MessageBox(text, MB_ICONERROR);
    return false;
}

int RunProgram(int argc, char** argv)
{
    int exitCode = 0;
    if (HandleCommandLine(argc, argv, exitCode)) {
        return exitCode;
    }
    // From here on the settings files say their trouble in the program's log.
    hwlog::RouteFileTraces();
    if (const char* display = DisplayOption(argc, argv)) {
        setenv("DISPLAY", display, 1);
    }
    CCTestApp app;
    if (app.TakeInstanceMutex() != CCTestApp::InstanceCheck::First) {
        return 0;
    }
    if (CCTestApp::IsOsTooOld()) {
        // No display, so no message box either: the text goes to stderr.
        std::fprintf(
            stderr, "hueweave: %s (no X11 display can be opened)\n",
            hwstrings::LoadString(hwstrings::IDS_OS_NOT_SUPPORTED).toLocal8Bit().constData());
        return 1;
    }
    // The program is an X11 client whatever the session offers.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication qtApp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    SetUpApplication();

    ControllerParts parts;
    // On GNOME's Wayland session neither the X server's colour matrix nor
    // key grabs reach the screen: the extension carries the matrices, the
    // hot keys and the indicator, or the program cannot work there.
    std::unique_ptr<CGnomeBridge> gnome;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (DetectSessionKind(bus) == hwsession::SessionKind::GnomeWayland) {
        if (!GnomeExtensionReady(app, bus)) {
            return 1;
        }
        gnome = std::make_unique<CGnomeBridge>(bus);
        parts.tray = [&gnome](CCTestDlg& controller) -> std::unique_ptr<ITrayIcon> {
            QString error;
            if (!gnome->Start(controller, &error)) {
                qCWarning(lcProgram, "no service for the GNOME Shell extension: %s",
                          qUtf8Printable(error));
                return nullptr;
            }
            return gnome->MakeIndicator();
        };
        // The shell grabs the keys (the extension's key bindings) and
        // forwards them; an X11 grab would only work in our own windows.
        parts.registerHotKey = [](HWND, int, UINT, UINT) { return true; };
        parts.unregisterHotKey = [](HWND, int) { return true; };
    }
    parts.splash = []() -> std::unique_ptr<ISplashWindow> {
        return std::make_unique<CSplashWindow>();
    };
    // XWayland's root window shows nothing of GNOME's native windows: the
    // extension reads the monitor instead.
    std::shared_ptr<IScreenCapture> screen;
    if (gnome) {
        screen = std::make_shared<CGnomeScreenCapture>(gnome->Service(), bus);
    }
    parts.capture = [&app, command = std::make_shared<CCaptureCommand>(screen)](CCTestDlg&) {
        command->Run(TargetMonitor{app.m_hTargetDevice, app.m_nModelIndex}, nullptr);
    };
    parts.floating = [&app](CCTestDlg& controller) -> std::unique_ptr<IFloatingWindow> {
        return std::make_unique<CFloatingWindow>(controller, app);
    };
    parts.settingsPage = [&app](CCTestDlg& controller) -> std::unique_ptr<ISettingsPage> {
        return std::make_unique<CSettingsPage>(controller, app);
    };
    parts.selection = [](CCTestDlg& controller) -> std::unique_ptr<ISelectionDialog> {
        return std::make_unique<CMonSelection>(controller.GetSafeHwnd());
    };
    int result = 0;
    {
        CCTestDlg controller(app, std::move(parts));
        QObject::connect(&controller, &CCTestDlg::ProgramEnded, &qtApp, &QCoreApplication::exit,
                         Qt::QueuedConnection);
        CSignalWatcher watcher(controller.GetSafeHwnd(), ID_EXIT);
        if (controller.OnInitDialog()) {
            result = QApplication::exec();
        }
        controller.Exit();
    }
    return result;
}
