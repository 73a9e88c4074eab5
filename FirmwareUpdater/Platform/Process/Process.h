#pragma once
// The process's own footing: standard streams that are always open, no death by a closed pipe,
// and one line for the user when a signal ends the program at a moment that needs explaining.
namespace Platform::Process {

// Opens descriptors 0 to 2 on /dev/null where they are closed, so that no file opened later
// takes their place and receives the program's error text. Call first thing in main.
void SecureStandardStreams();

// A write to a closed pipe (stderr read by a program that went away) fails instead of ending
// the process: a lost message is not a failed update.
void IgnoreBrokenPipes();

// SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM end the program as they always
// do (their default action, a core for SIGQUIT), after writing the notice set here, if any, to
// stderr and killing the children kept below. A signal the caller ignores (nohup) stays ignored.
// Crash signals are not caught. The notice is not copied: it must be a
// string literal or otherwise live for the rest of the process. nullptr clears it.
void InstallTerminationNotice();
void SetTerminationNotice(const char* line);
// Clears the notice only while it is still `line`: one set meanwhile by someone else stays.
void ClearTerminationNotice(const char* line);
// Puts `next` in the place of the notice only while it is still `line`, in one step: a handover
// from one owner to the next leaves no moment without a notice, and brings back none that was
// cleared or replaced meanwhile.
void ReplaceTerminationNotice(const char* line, const char* next);
// The notice set now, or nullptr.
const char* GetTerminationNotice();
// Writes the notice set above, if any, to stderr and clears it: for an error that ends the
// program's work without a signal (its run loop failed), so the user learns it all the same.
void WriteTerminationNotice();

// While one lives, the calling thread's sleeps and timed waits end as near their deadline as the
// system can manage: by default the kernel may hold each back by up to 50 us to batch wake-ups,
// which adds up over a transfer that pauses after every block. Made and ended on one thread.
class PreciseTimers {
public:
    PreciseTimers();
    ~PreciseTimers();
    PreciseTimers(const PreciseTimers&) = delete;
    PreciseTimers& operator=(const PreciseTimers&) = delete;

private:
    // The thread's slack before, in ns; 0 when it could not be read and is left alone.
    unsigned long mPreviousSlack = 0;
};

// Ends the process at once with `exitCode`, after writing `reason` and then the notice set
// above, if any, to stderr: for a loss the program cannot go on from (its display went away).
// Nothing is torn down: other threads may be in the middle of anything.
[[noreturn]] void EndWithNotice(const char* reason, int exitCode);

// A helper program whose window speaks for this one (a message box): it must not outlive the
// process, or it stays on screen over nothing. The child leads a process group of its own. Until
// it is forgotten, that whole group (the child and whatever it started) is killed when a
// termination signal, EndWithNotice or exit ends this process. Forget it before it is reaped, so
// that a pid the system has handed to another process is never killed. false when no place was
// left to keep it (it then goes only by whatever else ends it, such as a parent-death signal).
bool EndWithProcess(int pid);
void ForgetChild(int pid);

}
