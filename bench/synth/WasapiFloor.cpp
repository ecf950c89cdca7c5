// The floor for the Windows program's key-to-sound time: a bare window that
// starts a click of middle C's pitch on every key-down, played through the
// same WASAPI stream as the built-in synthesiser. Nothing else happens
// between the key and the sound, so what the program takes beyond this is
// its own. Esc ends it.
#include "base/SpscRing.h"
#include "platform/synth/WasapiStream.h"

#include <windows.h>

#include <cmath>

namespace {

SpscRing<int> presses(64);

struct Click {
    double phase = 0;
    int left = 0; // frames still to play
};
Click click; // the stream thread's alone

// 100 ms of 261.6 Hz at about -12 dBFS, started by each press.
void render(void*, float* stereo, int frames, int rate)
{
    int press = 0;
    while (presses.pop(press))
        click = Click{0, rate / 10};
    for (int i = 0; i < frames; ++i) {
        float v = 0;
        if (click.left > 0) {
            v = 0.25f * static_cast<float>(std::sin(click.phase));
            click.phase += 2 * 3.14159265358979 * 261.63 / rate;
            --click.left;
        }
        stereo[2 * i] = v;
        stereo[2 * i + 1] = v;
    }
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_KEYDOWN:
        if (w == VK_ESCAPE)
            DestroyWindow(window);
        else if (!(l & (1 << 30))) // not a repeat
            presses.push(1);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, w, l);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    WasapiStream stream;
    if (!stream.start(render, nullptr))
        return 1;
    WNDCLASSW type{};
    type.lpfnWndProc = windowProc;
    type.hInstance = instance;
    type.hCursor = LoadCursor(nullptr, IDC_ARROW);
    type.lpszClassName = L"KelvaraWasapiFloor";
    RegisterClassW(&type);
    HWND window = CreateWindowW(type.lpszClassName, L"WASAPI floor", WS_OVERLAPPEDWINDOW, 100, 100, 400, 200, nullptr,
                                nullptr, instance, nullptr);
    ShowWindow(window, show);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    stream.stop();
    return 0;
}
