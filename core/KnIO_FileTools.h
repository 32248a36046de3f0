#pragma once
// File tools of the native program: existence, size, delete, copy, rename and
// temporary files. File names are C texts (bytes passed unchanged); the
// destination comes first in KnIO_CopyFile and KnIO_RenameFile.
// Thread safety: every function may be called from any thread.

#include <cstddef>
#include <cstdint>

#include "core/KnString.h"

// True when the name exists (a file or a folder).
bool KnIO_FileExists(const char* name);
// True when the file was deleted.
bool KnIO_DeleteFile(const char* name);
// The file's size in bytes; 0 when its information cannot be read. The 32-bit
// form raises a KnException for a file of 4 GiB or more.
uint32_t KnIO_GetFileSize(const char* name);
int64_t KnIO_GetFileSize64(const char* name);
// Copies every byte of the source into the destination and returns true.
// The copy is written beside the destination and then renamed onto it, so
// the destination is replaced whole or not at all (copying a file onto
// itself keeps it). A source that cannot be opened raises
// KnFileOpenFailedException "Error in opening file '<source>'.  No such file
// or directory." (the reason follows the system's text); a failed write
// raises a KnException naming the destination.
bool KnIO_CopyFile(const char* destination, const char* source);
// Renames oldName to newName; false when it cannot, for example because
// newName exists (an existing name is never replaced). A missing oldName
// raises KnFileOpenFailedException "Error in opening file '<old>'.  No such
// file or directory."
bool KnIO_RenameFile(const char* newName, const char* oldName);
// Creates a new empty file (mode 0600) with a unique name in $TMPDIR, or
// /tmp ("trendknot-<process id>-XXXXXX"), stores its name in name and returns its C text. The file exists when
// this returns; the caller deletes it. Raises a KnException when no file can
// be created.
const char* KnIO_GetTemporaryFileName(KnString& name);

// Saving a whole file. Every save goes the same way: a new private file
// (mode 0600, unique name) is created in the folder of target, every write
// to it is checked, and KnIO_ReplaceFile gives it its final mode (an existing
// file's mode, else 0666 less the umask), flushes it to the device when the
// save is durable, renames it onto the target and flushes the folder. The
// rename replaces a symbolic link under the target's name; it never writes
// through it. A failure raises a KnException naming the file and the
// system's reason ("No space left on device"); the target keeps its old
// contents. The new file is named ".<target name>.tk<process id>-<n>.tmp";
// before it is made, the stale files of that name left by this user's
// processes that are gone (a killed save) are deleted.
//
// KnIO_CreateFileBeside creates the file and returns its name (the caller
// writes it by name); KnIO_OpenFileBeside returns its open descriptor too.
// KnIO_ReplaceFile leaves the written file in place on failure (its owner
// deletes it); KnIO_CommitFileBeside closes the descriptor on every path.
// KnIO_SaveFile does the whole save of bytes in memory and leaves nothing
// behind on failure; it raises nothing and returns 0, or the system's
// reason (an errno value) for the caller's message. A private save keeps
// the file's mode 0600.
KnString KnIO_CreateFileBeside(const char* target);
int KnIO_OpenFileBeside(const char* target, KnString& name);
void KnIO_ReplaceFile(const char* target, const char* written, bool durable = true);
void KnIO_CommitFileBeside(int fd, const char* written, const char* target, bool durable, bool keepPrivate = false);
int KnIO_SaveFile(const char* target, const void* data, size_t size, bool durable, bool keepPrivate = false);
// Writes every byte to fd; false with errorNumber set to the reason of the
// write that failed (a write of no bytes counts as a full device).
bool KnIO_WriteAll(int fd, const void* data, size_t size, int& errorNumber);

// Test hook: when set, every write of a save goes through it (returns the
// bytes written, or -1 with errno set); null restores the plain write.
using KnIO_WriteFunction = long (*)(int fd, const void* data, size_t size);
void KnIO_SetWriteFunctionForTesting(KnIO_WriteFunction function);
// Test hook: when set, every flush to the device of a durable save (the
// file, then its folder) goes through it instead of fsync.
using KnIO_SyncFunction = int (*)(int fd);
void KnIO_SetSyncFunctionForTesting(KnIO_SyncFunction function);
