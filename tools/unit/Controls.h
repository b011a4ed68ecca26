#pragma once

// How a running virtual unit is stopped and told to toggle its silence:
// on Linux and macOS by signals (SIGINT or SIGTERM stop it, SIGUSR1 toggles
// silence); on Windows Ctrl-C, Ctrl-Break or closing its console stop it,
// and a line beginning with "s" on its input (the key s, then Enter, in its
// console) toggles silence.
namespace unit::controls
{

void install();

bool stopRequested();

// How often silence was toggled since install().
int silenceToggles();

// How often the state document was asked for since install(): SIGUSR2, or
// on Windows a line beginning with "w".
int stateRequests();

} // namespace unit::controls
