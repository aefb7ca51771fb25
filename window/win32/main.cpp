/*
 * Starts the program: loads the common control classes, registers and shows the one Form1, and
 * runs the message loop until WM_QUIT, giving the form each message's keys first. A std::exception
 * thrown while setting up ends the program with exit code 1.
 */
#include "Form1.h"

#include <windows.h>

#include <commctrl.h>

#include <exception>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    try {
        ruvodavedor::Form1::registerClass(instance);
        ruvodavedor::Form1 form(instance);
        form.show(showCommand);

        MSG msg;
        // GetMessageW returns 0 for WM_QUIT and -1 on error; either ends the loop.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (form.handleKeys(msg)) {
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // After WM_QUIT, wParam holds the code given to PostQuitMessage.
        return static_cast<int>(msg.wParam);
    } catch (const std::exception&) {
        return 1;
    }
}
