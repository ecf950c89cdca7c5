#pragma once
// Where files live, and the two file-system calls that differ by platform.
#include "platform/Types.h"

#include <cstddef>

namespace plat {

// Folder of the running executable, without a trailing separator.
AnsiString programFolder();
// The user's configuration folder for this program (created on demand by the
// caller); empty where the program keeps everything beside itself.
AnsiString userConfigFolder();
// Installed read-only data (help page, sample styles), empty when unknown.
AnsiString installedDataFolder();
// The user's music folder (it may not exist yet); empty when unknown.
AnsiString userMusicFolder();
// A read-only data file by its name below the data folders (a name, or
// joinPath("Help", page)): the copy beside the program, else the installed
// one; only a plain file that opens for reading counts. Empty when neither
// folder has it. Written once (core/DataFiles.cpp) on the two folders above.
AnsiString findDataFile(const AnsiString& name);

AnsiString joinPath(const AnsiString& folder, const AnsiString& name);
bool isFolderWritable(const AnsiString& folder);
bool makeFolders(const AnsiString& folder);
// Moves a finished temporary file over the target in one step, so the target
// is either the old or the new file, never a partial one.
bool replaceFile(const AnsiString& from, const AnsiString& to);

enum class NewFileResult { Written, Exists, NoSpace, NoAccess, Failed };
// Writes size bytes as a new file at path. A file already there is never
// touched (Exists); a file left partial by a failure is removed.
NewFileResult writeNewFile(const AnsiString& path, const char* data, size_t size);

} // namespace plat
