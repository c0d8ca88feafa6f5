// File channels: sequential text files addressed by small channel numbers.
//
// Inputs are read line by line and may be stepped back one line or rewound.
// Outputs are created empty (an existing file is replaced). Writing to a
// channel that no file was opened for goes to the default file of that
// channel, "FOR" + the number in three digits + ".DAT", in the working
// folder; after that file is closed the next write starts it afresh.
// Opening a channel that is still open closes its previous file first.
//
// A write, flush or close of an output that fails (a full disk, a device
// that refuses the data) ends the run: the file is closed and a Stop of kind
// write_failed names it with the system's reason, so that no result is lost
// while the run goes on as if it had been written. Closing every channel
// closes them all and then reports the first that failed.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

class Channels {
 public:
  explicit Channels(std::filesystem::path folder = ".");
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // Opens an existing file for reading; false when it cannot be opened.
  bool open_existing(int channel, std::string_view name);
  // Creates (or replaces) a file for writing; false when it cannot be created.
  bool open_new(int channel, std::string_view name);
  // The same, for a file the run cannot do without: one that cannot be
  // created stops the run naming it.
  void create(int channel, std::string_view name);

  // Appends text; lines end in '\n'. Opens the default file when needed.
  void write(int channel, std::string_view text);
  // Reads the next line without its end; nothing at the end of the file.
  std::optional<std::string> read_line(int channel);
  // Steps back over the line read last.
  void step_back(int channel);
  // Lines taken so far: the number of the line read last (1 for the first
  // line), one less after a step back, 0 after a rewind or when not reading.
  int line_number(int channel) const;
  // Back to the first line. A file that was being written can be read after.
  void rewind(int channel);
  void close(int channel);
  // Closes the channel and deletes its file; what was written is dropped.
  void close_delete(int channel);
  void close_all();
  // Closes every channel but `kept`.
  void close_all_except(int kept);

  bool is_open(int channel) const;
  // The name the channel's file was opened under (empty when closed).
  std::string name(int channel) const;
  static std::string default_name(int channel);
  const std::filesystem::path& folder() const { return folder_; }

 private:
  struct File {
    std::string name;
    std::filesystem::path path;
    bool writing = false;
    std::FILE* out = nullptr;
    std::vector<std::string> lines;  // contents while reading
    size_t next = 0;
  };
  // Ends writing: the system's error number when the data did not all
  // reach the file, else 0.
  static int finish_writing(File& file);
  // Closes and forgets the channel, then stops the run naming its file.
  [[noreturn]] void fail(int channel, int error);
  void close_every(std::optional<int> kept);
  File* find(int channel);

  std::filesystem::path folder_;
  std::map<int, File> files_;
};

}  // namespace quorvane
