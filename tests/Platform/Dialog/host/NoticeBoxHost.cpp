// Stands in for the program with its "Update in Progress" box up during a transfer: a notice box
// through the zenity that PATH gives it, the termination notice set, and nothing else. It runs
// until a signal ends it, or exits when its standard input ends; a "d" read there takes the box
// down, as the transfer's end does, and an "s" asks for the box again once the first is no longer
// up, as a second close request during the transfer does.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "Platform/Dialog/MessageBox.h"
#include "Platform/Process/Process.h"

namespace {

// Reachable to the end, so never taken down by a destructor on the way out.
Platform::Dialog::NoticeBox* gBox = nullptr;

void WhileUp()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (gBox->IsUp() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void ShowBox()
{
    gBox->Show("A firmware update is in progress.", "Update in Progress", Platform::Dialog::MessageKind::Warning);
}

// Registered before the box's tool is kept, so it runs after exit has killed the tool: the
// program goes on tearing down for a while, and the box's thread sees its tool end meanwhile.
// Returns once that thread is done with the box, so whatever it would start instead is started,
// and joined (a thread left unjoined at exit is a report under TSan).
void Linger()
{
    WhileUp();
    gBox->TakeDown();
}

}

int main()
{
    // SIGQUIT and SIGABRT write no core into the test's folder.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    Platform::Process::IgnoreBrokenPipes();
    Platform::Process::InstallTerminationNotice();
    Platform::Process::SetTerminationNotice("stopped during the update: the keyboard was left in update mode\n");
    gBox = new Platform::Dialog::NoticeBox;
    std::atexit(Linger);
    ShowBox();
    char byte = 0;
    for (ssize_t got; (got = read(STDIN_FILENO, &byte, 1)) > 0 || (got < 0 && errno == EINTR);)
        if (got > 0 && byte == 'd') {
            gBox->TakeDown();
        } else if (got > 0 && byte == 's') {
            WhileUp();
            ShowBox();
        }
    std::exit(0);
}
