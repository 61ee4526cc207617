// The Win32 calls that the Windows primitives (FileSystemWindows.cpp) are made of, as one table:
// the system's own, or a test's stand-ins, so that what each error the system reports becomes
// is tested even where the system cannot be made to fail (under Wine). A stand-in fails as
// Windows does: it sets the thread's last error (SetLastError) and returns failure. Windows only.
#pragma once

#include "FileSystem.h"

#include <windows.h>

#include <memory>

struct WindowsCalls {
    decltype(&::CreateFileW) CreateFileW;
    decltype(&::CloseHandle) CloseHandle;
    decltype(&::GetFileType) GetFileType;
    decltype(&::GetFileInformationByHandle) GetFileInformationByHandle;
    decltype(&::GetFileInformationByHandleEx) GetFileInformationByHandleEx;
    decltype(&::SetFileInformationByHandle) SetFileInformationByHandle;
    decltype(&::GetFileAttributesW) GetFileAttributesW;
    decltype(&::DeviceIoControl) DeviceIoControl;
    decltype(&::FindFirstFileExW) FindFirstFileExW;
    decltype(&::FindNextFileW) FindNextFileW;
    decltype(&::FindClose) FindClose;
    decltype(&::CreateDirectoryW) CreateDirectoryW;
    decltype(&::SetCurrentDirectoryW) SetCurrentDirectoryW;
    decltype(&::DeleteFileW) DeleteFileW;
    decltype(&::MoveFileExW) MoveFileExW;
    decltype(&::CreateHardLinkW) CreateHardLinkW;
    decltype(&::ReadFile) ReadFile;
    decltype(&::WriteFile) WriteFile;
    decltype(&::SetFilePointerEx) SetFilePointerEx;
    decltype(&::SetEndOfFile) SetEndOfFile;
    decltype(&::FlushFileBuffers) FlushFileBuffers;
    decltype(&::LockFileEx) LockFileEx;
    decltype(&::GetFinalPathNameByHandleW) GetFinalPathNameByHandleW;
    decltype(&::GetFileSizeEx) GetFileSizeEx;
    decltype(&::GetDiskFreeSpaceExW) GetDiskFreeSpaceExW;
    // The system's status behind the last error (ntdll's RtlGetLastNtStatus).
    LONG(WINAPI* RtlGetLastNtStatus)();
};

// The system's own calls.
const WindowsCalls& SystemCalls();

// The Windows primitives over these calls; PlatformFileSystem() is the one over the system's.
std::unique_ptr<FileSystem> WindowsFileSystemOver(const WindowsCalls& calls);
