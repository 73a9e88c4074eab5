#pragma once
// The settings library's exports: named settings files kept as key files, every change written
// through at once (temp file + rename, through links, keeping the file's mode and owner), texts in
// UTF-8. Loaded at run time by bare name.
//
// Keys: "Group/Name" lives in group "Group"; a key without "/" in group "Settings". An array
// "A" is the group "Array:A" with "Count" and items "0".."Count-1". Results: 0 success,
// 1 value absent (the default stands), -1 failure, -2 buffer too small (needed size set,
// terminator included), -3 unknown handle.
extern "C" {

int OpenIniFile(const char* path, const char* settingsVersion, const char* productName, int* handle);
int WriteIniFile(int handle);
int CloseIniFile(int handle, int writeFirst);
bool DoesNodeExist(int handle, const char* node);
int GetIniValueInt(int handle, const char* key, int defaultValue, int* value);
int SetIniValueInt(int handle, const char* key, int value);
int GetIniValueStr(int handle, const char* key, const char* defaultValue, char* buffer, int bufferSize, int* needed);
int SetIniValueStr(int handle, const char* key, const char* value);
int GetKeyCount(int handle, const char* node, int* count);
int GetKeyNameAt(int handle, const char* node, int index, char* buffer, int bufferSize, int* needed);
int GetArrayCount(int handle, const char* name, int* count);
int SetArrayCount(int handle, const char* name, int count);
int GetArrayItemAt(int handle, const char* name, int index, char* buffer, int bufferSize, int* needed);
int SetArrayItemAt(int handle, const char* name, int index, const char* value);
int RemoveArrayItemAt(int handle, const char* name, int index);

}
