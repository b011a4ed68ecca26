// veld72-tryout: VELD72 with the virtual unit on this computer's loopback,
// as the Start menu's "VELD72 with the virtual unit" starts them. The unit
// listens on 127.0.0.1 with its command port 19001 in a console window of
// its own (what it does, not every datagram: a console that is written to
// much slows the unit down; s and Enter there toggle its silence), the app starts
// with --unit 127.0.0.1:19001, so the unit waits in slot 1 without any
// discovery broadcast, and the unit is stopped when the app quits.
// Both programs are looked for beside this one.

#include <windows.h>

#include <string>

namespace
{
    std::wstring folderOfThisProgram()
    {
        wchar_t path[MAX_PATH] {};
        const auto n = ::GetModuleFileNameW (nullptr, path, MAX_PATH);
        std::wstring p (path, n);
        const auto slash = p.find_last_of (L"\\/");
        return slash == std::wstring::npos ? std::wstring() : p.substr (0, slash + 1);
    }

    bool start (const std::wstring& commandLine, DWORD flags, PROCESS_INFORMATION& process)
    {
        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        std::wstring line = commandLine;   // CreateProcessW may write into it
        return ::CreateProcessW (nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                                 &startup, &process) != 0;
    }

    void message (const wchar_t* text)
    {
        ::MessageBoxW (nullptr, text, L"VELD72 with the virtual unit", MB_OK | MB_ICONWARNING);
    }
}

int WINAPI wWinMain (HINSTANCE, HINSTANCE, PWSTR, int)
{
    const auto folder = folderOfThisProgram();

    PROCESS_INFORMATION unit {};
    if (! start (L"\"" + folder + L"veld72-unit.exe\" --bind 127.0.0.1 --command-port 19001 --discovery-port 12811",
                 CREATE_NEW_CONSOLE, unit))
    {
        message (L"The virtual unit (veld72-unit.exe) could not be started.");
        return 1;
    }

    // A unit that cannot have its ports ends at once: say so instead of
    // starting the app with a unit that is not there.
    if (::WaitForSingleObject (unit.hProcess, 700) == WAIT_OBJECT_0)
    {
        message (L"The virtual unit stopped at once: another program holds UDP port 19001 or 12811 on 127.0.0.1.");
        ::CloseHandle (unit.hThread);
        ::CloseHandle (unit.hProcess);
        return 1;
    }

    PROCESS_INFORMATION app {};
    int result = 0;
    if (start (L"\"" + folder + L"VELD72.exe\" --unit 127.0.0.1:19001", 0, app))
    {
        ::WaitForSingleObject (app.hProcess, INFINITE);
        ::CloseHandle (app.hThread);
        ::CloseHandle (app.hProcess);
    }
    else
    {
        message (L"VELD72.exe could not be started.");
        result = 1;
    }

    ::TerminateProcess (unit.hProcess, 0);
    ::WaitForSingleObject (unit.hProcess, 2000);
    ::CloseHandle (unit.hThread);
    ::CloseHandle (unit.hProcess);
    return result;
}
