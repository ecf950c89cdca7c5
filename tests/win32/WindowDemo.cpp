// A small program on the Windows backend for the smoke test: a 980 x 290
// main window with coloured blocks and text, and a pop-up that never takes
// the focus. Every key, click and close request is written to the log file
// named on the command line, one line each, as it happens. Esc ends it.
//
//   win32_window_demo.exe LOG
//
// Lines: "ready LEFT TOP" once the main window is on screen, then
// "down VK", "up VK", "press WINDOW BUTTON X Y", "move X Y" (main window,
// while a button is held), "release WINDOW BUTTON X Y", "close?".
#include "gfx/Canvas.h"
#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Time.h"

#include <cstdio>

namespace {

FILE* logFile = nullptr;

void logLine(const char* format, int a = 0, int b = 0, int c = 0, int d = 0)
{
    if (!logFile)
        return;
    std::fprintf(logFile, format, a, b, c, d);
    std::fputc('\n', logFile);
    std::fflush(logFile);
}

int buttonCode(plat::MouseButton b)
{
    return b == plat::MouseButton::Left ? 1 : b == plat::MouseButton::Right ? 2 : 0;
}

class DemoPopup : public plat::Form {
  public:
    DemoPopup() : plat::Form(plat::FormKind::Popup) {}
    void FormPaint() override
    {
        Canvas c(surface(), this);
        c.setBrushColour(0x00C000); // green
        c.fillRect({0, 0, clientWidth(), clientHeight()});
    }
    void FormMouseDown(plat::MouseButton b, plat::ShiftState, int32_t x, int32_t y) override
    {
        logLine("press popup %d %d %d", buttonCode(b), x, y);
    }
    void FormMouseUp(plat::MouseButton b, plat::ShiftState, int32_t x, int32_t y) override
    {
        logLine("release popup %d %d %d", buttonCode(b), x, y);
    }
};

class DemoMain : public plat::Form {
  public:
    DemoMain() : plat::Form(plat::FormKind::Main) {}
    bool quit = false;

    void FormPaint() override
    {
        Canvas c(surface(), this);
        c.setBrushColour(0xC0C0C0);
        c.fillRect({0, 0, clientWidth(), clientHeight()});
        c.setBrushColour(0x0000FF); // red
        c.fillRect({20, 20, 120, 80});
        c.setBrushColour(0xFF0000); // blue
        c.fillRect({860, 200, 960, 270});
        c.setTextTransparent(true);
        c.setFontBold(true);
        c.setFontHeight(-17);
        c.setFontColour(0x000000);
        c.textOut(300, 20, "Kelvara Virtual Piano Keyboard");
        c.setFontBold(false);
        c.setFontHeight(-11);
        c.textOut(300, 60, "Transpose");
    }
    void FormKeyDown(uint16_t& key, plat::ShiftState shift) override
    {
        logLine("down %d", key);
        if (key == 27)
            quit = true;
        if (!(shift & plat::ssAlt))
            key = 0;
    }
    void FormKeyUp(uint16_t& key, plat::ShiftState) override
    {
        logLine("up %d", key);
        key = 0;
    }
    void FormMouseDown(plat::MouseButton b, plat::ShiftState, int32_t x, int32_t y) override
    {
        logLine("press main %d %d %d", buttonCode(b), x, y);
    }
    void FormMouseMove(plat::ShiftState shift, int32_t x, int32_t y) override
    {
        if (shift & (plat::ssLeft | plat::ssRight | plat::ssMiddle))
            logLine("move %d %d", x, y);
    }
    void FormMouseUp(plat::MouseButton b, plat::ShiftState, int32_t x, int32_t y) override
    {
        logLine("release main %d %d %d", buttonCode(b), x, y);
    }
    void FormCloseQuery(bool& canClose) override
    {
        logLine("close?");
        canClose = true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        logFile = std::fopen(argv[1], "w");
    if (!plat::appInitialize())
        return 1;
    plat::appSetTitle("Kelvara window demo");
    {
        DemoMain main;
        DemoPopup popup;
        main.setCaption(plat::appTitle());
        main.setCursor(plat::CursorShape::HandPoint);
        main.setClientSize(980, 290);
        main.setPosition((plat::screenWidth() - 980) / 2, (plat::screenHeight() - 290) / 2);
        main.show();
        popup.setClientSize(120, 60);
        popup.setPosition(main.left() + 400, main.top() + 150);
        popup.show();
        plat::processMessages();
        logLine("ready %d %d", main.left(), main.top());
        while (!main.quit && main.visible()) {
            plat::processMessages();
            plat::waitForInput(10);
        }
    }
    plat::appShutdown();
    if (logFile)
        std::fclose(logFile);
    return 0;
}
