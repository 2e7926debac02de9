// Compiled first into every file of the program's libraries (pc up to flow): the program talks
// to the world only through the machine, and the machine only through its host. The console,
// the files and the wall clock are the host's, so the direct calls fail to compile here.
#pragma once

// The standard headers are read before the names are taken, so their own uses are untouched.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

// clang-format off
#define cout              cout_is_the_hosts__write_through_machine_report_error
#define cerr              cerr_is_the_hosts__write_through_machine_report_error
#define clog              clog_is_the_hosts__write_through_machine_report_error
#define ifstream          ifstream_is_the_hosts__read_through_machine_read_file
#define ofstream          ofstream_is_the_hosts__program_code_writes_no_files
#define fstream           fstream_is_the_hosts__read_through_machine_read_file
#define filesystem        filesystem_is_the_hosts__read_through_machine_read_file
#define system_clock      system_clock_is_the_hosts__read_the_machines_clock
#define steady_clock      steady_clock_is_the_hosts__read_the_machines_clock
#define printf(...)       printf_is_the_hosts__write_through_machine_report_error
#define fprintf(...)      fprintf_is_the_hosts__write_through_machine_report_error
#define puts(...)         puts_is_the_hosts__write_through_machine_report_error
#define perror(...)       perror_is_the_hosts__write_through_machine_report_error
#define fopen(...)        fopen_is_the_hosts__read_through_machine_read_file
#define freopen(...)      freopen_is_the_hosts__read_through_machine_read_file
#define time(...)         time_is_the_hosts__read_the_machines_clock
#define localtime(...)    localtime_is_the_hosts__read_the_machines_clock
#define localtime_r(...)  localtime_r_is_the_hosts__read_the_machines_clock
#define getenv(...)       getenv_is_the_hosts__the_program_has_no_configuration
#define system(...)       system_is_the_hosts__the_program_starts_nothing
#define exit(...)         exit_is_the_hosts__the_program_leaves_through_quick_exit
#define abort(...)        abort_is_the_hosts__the_program_leaves_through_quick_exit
#define _Exit(...)        _Exit_is_the_hosts__the_program_leaves_through_quick_exit
#define atexit(...)       atexit_is_the_hosts__the_program_leaves_through_quick_exit
#define raise(...)        raise_is_the_hosts__the_program_leaves_through_quick_exit
#define fwrite(...)       fwrite_is_the_hosts__write_through_machine_report_error
#define fputs(...)        fputs_is_the_hosts__write_through_machine_report_error
#define fputc(...)        fputc_is_the_hosts__write_through_machine_report_error
#define putc(...)         putc_is_the_hosts__write_through_machine_report_error
#define putchar(...)      putchar_is_the_hosts__write_through_machine_report_error
#define vprintf(...)      vprintf_is_the_hosts__write_through_machine_report_error
#define vfprintf(...)     vfprintf_is_the_hosts__write_through_machine_report_error
#define fread(...)        fread_is_the_hosts__read_through_machine_read_file
#define fgets(...)        fgets_is_the_hosts__read_through_machine_read_file
#define fgetc(...)        fgetc_is_the_hosts__read_through_machine_read_file
#define getc(...)         getc_is_the_hosts__keys_come_through_the_machine
#define getchar(...)      getchar_is_the_hosts__keys_come_through_the_machine
#define scanf(...)        scanf_is_the_hosts__keys_come_through_the_machine
#define fscanf(...)       fscanf_is_the_hosts__read_through_machine_read_file
#define tmpfile(...)      tmpfile_is_the_hosts__program_code_writes_no_files
#define clock(...)        clock_is_the_hosts__read_the_machines_clock
#define timespec_get(...) timespec_get_is_the_hosts__read_the_machines_clock
#define clock_gettime(...) clock_gettime_is_the_hosts__read_the_machines_clock
#define high_resolution_clock high_resolution_clock_is_the_hosts__read_the_machines_clock
// clang-format on

// The standard streams are macros of the C library; theirs are taken back first.
// clang-format off
#undef stdin
#undef stdout
#undef stderr
#define stdin             stdin_is_the_hosts__keys_come_through_the_machine
#define stdout            stdout_is_the_hosts__write_through_machine_report_error
#define stderr            stderr_is_the_hosts__write_through_machine_report_error
// clang-format on
