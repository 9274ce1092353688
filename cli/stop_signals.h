// hanzen stopped by SIGINT (Ctrl-C), SIGTERM or SIGHUP while it writes a
// temporary file: the file is removed, so that none piles up, and the process
// then dies of the same signal, so that its exit status still tells the shell
// how it ended. Only the tool installs this; the library installs no signal
// handler behind a host's back.
//
// The file layer of the tool (cli/tool_files.h) names the temporary file it
// creates with TrackTempFile and lets it go with UntrackTempFile once it is
// renamed or removed; each holds the three signals back meanwhile, so that a
// signal never removes a file that has just taken the destination's place.
#pragma once

#include <signal.h>

#include <string>

namespace hanzen::cli {

// Installs the handlers of the three signals, except for a signal this
// process was started ignoring (nohup, a background job), which stays
// ignored.
void RemoveTempFileOnStopSignals();

// Holds SIGINT, SIGTERM and SIGHUP back on the calling thread while it lives;
// a signal that comes meanwhile is acted on when it goes.
class TStopSignalsHeld {
public:
    TStopSignalsHeld();
    ~TStopSignalsHeld();
    TStopSignalsHeld(const TStopSignalsHeld&) = delete;
    TStopSignalsHeld& operator=(const TStopSignalsHeld&) = delete;

private:
    sigset_t FOld;  // the calling thread's signal mask before
};

// The temporary file now being written (one at a time), and its end.
void TrackTempFile(const std::string& path);
void UntrackTempFile();

}  // namespace hanzen::cli
