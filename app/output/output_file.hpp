// SPDX-License-Identifier: MIT
// The files the program writes at paths a user names (screenshots, exported
// clouds, and any later output): the check that a path may be written, made
// before any window opens, and sets of files written whole or not at all:
// each file goes unnamed (or under a short random name) into its own folder, and the set
// is put into place only when every file of it is complete. Failures say
// the system's reason ("No space left on device"), never throw.
// Builds on Linux files (O_TMPFILE, linkat, renameat2; mkstemp, fsync and
// rename where those are missing) and on std::filesystem in its error-code form.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

// "" if PATH may be written as an output file, else the reason in plain
// words. It may be absent (its folder exists and takes new files), a regular
// file (replaced) or a symbolic link to a regular file (the file it points to
// is replaced, the link is kept). A folder, a device, a FIFO, a socket or a
// link to nothing is never touched.
std::string check_output_file(const std::string& PATH);

// "" if DIR is a folder or can be made one (the nearest folder on its way
// takes new entries), else the reason. Nothing is made.
std::string check_output_folder(const std::string& DIR);

// Makes sure DIR is a folder that can hold output files, making it (and its
// parents) if missing, to stay; the folders made are added to MADE (if
// given), outermost first. "" or the reason.
std::string make_output_folder(const std::string& DIR, std::vector<std::string>* MADE = nullptr);

// Removes every temporary file an OutputSet holds now, leaving the sets
// themselves as they are: for a process about to end at once (in a signal
// handler too: it only reads a table of names and unlinks them).
void remove_temporary_files() noexcept;

// Writes a file's bytes into FILE (a stdio stream). Returns "" or what went
// wrong; a failed write into FILE needs no words of its own, the set reports
// the system's reason for it.
using OutputWriter = std::function<std::string(std::FILE* FILE)>;

// Files written together. Nothing appears under a file's own name before
// COMMIT; a set destroyed before COMMIT (a failure, an interruption, an
// exception) removes every temporary file it made. Where the file system has
// unnamed files, a file has no name at all until COMMIT, so that nothing is
// left even when the process is killed; elsewhere it has a short hidden one.
class OutputSet {
 public:
  OutputSet();
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Makes sure DIR is a folder for files of the set, making it (and its
  // parents) if missing; those made go again if the set is not committed.
  // "" or the reason.
  std::string make_folder(const std::string& DIR);

  // Writes one file of the set, for PATH (checked as check_output_file does),
  // flushed to the disk. "" or the reason, naming PATH.
  std::string add(const std::string& PATH, const OutputWriter& WRITE);

  // The same in two steps, for a file written bit by bit over a run: BEGIN
  // gives the stream for PATH (nullptr and ERROR set if it cannot be had);
  // FINISH flushes it to the disk and closes it ("" or the reason). The
  // stream is the set's: never fclose it. It may seek (to complete a header).
  std::FILE* begin(const std::string& PATH, std::string& ERROR);
  std::string finish(std::FILE* FILE);

  // Puts every file written into place, all or none: a file that cannot be
  // placed puts back those placed before it (and the files they replaced),
  // and the set's files are dropped (the set may be written anew). "" or the
  // reason.
  std::string commit();
  // The same, where none of the names is taken yet: a file found under one
  // of them (even one that came a moment ago) is left as it is, nothing is
  // placed and TAKEN is set.
  std::string commit_new(bool& TAKEN);

 private:
  struct Sink;  // a file's descriptor and the reason its writing failed
  struct Placed;
  struct Pending {
    // temporary: its hidden name, "" for an unnamed file; target: PATH with a
    // final link resolved
    std::string temporary, target, path;
    std::unique_ptr<Sink> sink;
    std::FILE* file = nullptr;  // open until FINISH
    int noted = -1;  // its slot among the names remove_temporary_files knows
  };
  std::string end(std::FILE* FILE, const std::string& SAID);
  std::string place(Pending& p, bool replace, bool& taken, std::vector<Placed>& placed);
  std::string commit(bool replace, bool& taken);
  void drop();
  std::vector<Pending> pending_;
  std::vector<std::string> made_;  // folders made for the set, outermost first
  bool committed_ = false;  // a file is in place: the folders stay
};

}  // namespace app
