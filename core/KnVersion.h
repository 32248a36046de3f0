#pragma once
// The program's version constants.

// Record version written at the head of every session and output file.
#define FILE_VERSION "5.400"
// Version of the program that writes a file.
#define PROGRAM_VERSION "V5.4.0.0"
#define RELEASE_DATE "April, 2025"
