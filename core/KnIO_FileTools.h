#pragma once
// File tools of the native program: existence, size, delete, copy, rename and
// temporary files. File names are C texts (bytes passed unchanged); the
// destination comes first in KnIO_CopyFile and KnIO_RenameFile.
// Thread safety: every function may be called from any thread.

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

// Saving a whole file atomically: KnIO_CreateFileBeside creates a new empty
// file with a unique name in the folder of target (keeping target's access
// mode when it exists; a symbolic link is followed to its file) and returns
// its name; after writing it, KnIO_ReplaceFile renames it onto the target,
// replacing the target in one step. Both raise a KnException naming the file
// on failure; KnIO_ReplaceFile leaves the written file in place then.
KnString KnIO_CreateFileBeside(const char* target);
void KnIO_ReplaceFile(const char* target, const char* written);
