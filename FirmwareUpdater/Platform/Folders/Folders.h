#pragma once
// Where the program finds its own files and keeps the user's: the program folder and the XDG
// base folders. Each answer is read from the environment on every call (nothing is cached), as
// UTF-8; an empty answer means the folder is unknown. XDG values that are not absolute paths
// are ignored, as the XDG rules ask.
#include <string>

namespace Platform::Folders {

// The folder of the running program's file ("/" for a program at the root); empty when the
// system does not say where the program is.
std::string GetProgramFolder();

// The first absolute entry of $XDG_CONFIG_DIRS, else /etc/xdg: settings shared by all users.
std::string GetSharedConfigFolder();

// $XDG_CONFIG_HOME, else $HOME/.config: the user's own settings.
std::string GetUserConfigFolder();

// $XDG_STATE_HOME, else $HOME/.local/state: state worth keeping between runs that is not a
// setting, such as where the window was.
std::string GetStateFolder();

// $XDG_RUNTIME_DIR when it is a folder of this user that no one else may enter; else
// /tmp/quendra-UID, made with mode 0700 when missing and used only when it is just as private.
// Empty when neither is.
std::string GetRuntimeFolder();

// $XDG_DOCUMENTS_DIR, else $HOME.
std::string GetDocumentsFolder();

}
