#pragma once

// The desktop helpers' window classes: a procedure, a background and a name are all they differ in.

#include "plat/message.h"
#include "plat/window.h"

// Registers the class and answers its name, for CreateWindowExA.
inline const char* registerHelperClass(const char* name, WNDPROC procedure, HBRUSH background = nullptr)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    RegisterClassExA(&wc);
    return name;
}
