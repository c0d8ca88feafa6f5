#include "platform/channels.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/stop.hpp"

namespace quorvane {

namespace {

// What the system gives as its reason; a failure that left no error number
// is still a failure of the device.
std::string reason(int error) { return std::strerror(error != 0 ? error : EIO); }

[[noreturn]] void stop_run(std::string_view message, std::string_view name, int error) {
  throw Stop::write_failed("\n" + std::string(message) + std::string(name) + " (" + reason(error) + ")\n",
                           std::string(fatal_exit_pause));
}

constexpr std::string_view cannot_create = "ERROR CREATING RESULT FILE: ";
constexpr std::string_view cannot_write = "ERROR WRITING RESULT FILE: ";
constexpr std::string_view cannot_delete = "ERROR DELETING RESULT FILE: ";

bool load_lines(const std::filesystem::path& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  lines.clear();
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return true;
}

}  // namespace

Channels::Channels(std::filesystem::path folder) : folder_(std::move(folder)) {}

Channels::~Channels() {
  // A destructor cannot report: the run closes its channels, checked,
  // before it ends, and this closes only what a caller left open.
  for (auto& [channel, file] : files_) finish_writing(file);
}

Channels::File* Channels::find(int channel) {
  auto it = files_.find(channel);
  return it == files_.end() ? nullptr : &it->second;
}

bool Channels::open_existing(int channel, std::string_view name) {
  close(channel);
  File file;
  file.name = std::string(name);
  file.path = folder_ / file.name;
  std::error_code error;
  if (file.name.empty() || !std::filesystem::is_regular_file(file.path, error)) return false;
  if (!load_lines(file.path, file.lines)) return false;
  files_[channel] = std::move(file);
  return true;
}

bool Channels::open_new(int channel, std::string_view name) {
  close(channel);
  File file;
  file.name = std::string(name);
  file.path = folder_ / file.name;
  if (file.name.empty()) {
    errno = ENOENT;
    return false;
  }
  // Opening for writing truncates what the name leads to: a file that
  // existed starts empty, and a link keeps pointing where it did.
  file.out = std::fopen(file.path.c_str(), "wb");
  if (file.out == nullptr) return false;
  file.writing = true;
  files_[channel] = std::move(file);
  return true;
}

void Channels::create(int channel, std::string_view name) {
  if (!open_new(channel, name)) stop_run(cannot_create, name, errno);
}

void Channels::write(int channel, std::string_view text) {
  File* file = find(channel);
  if (file == nullptr) {
    create(channel, default_name(channel));
    file = find(channel);
  }
  if (!file->writing) {
    // Writing after reading continues the file after the lines read so far.
    std::vector<std::string> kept(file->lines.begin(), file->lines.begin() + file->next);
    file->out = std::fopen(file->path.c_str(), "wb");
    if (file->out == nullptr) {
      const int error = errno;
      const std::string name = file->name;
      files_.erase(channel);
      stop_run(cannot_create, name, error);
    }
    file->writing = true;
    file->lines.clear();
    file->next = 0;
    for (const auto& line : kept) {
      if (std::fwrite(line.data(), 1, line.size(), file->out) != line.size() || std::fputc('\n', file->out) == EOF) {
        fail(channel, errno);
      }
    }
  }
  // A short count is all stdio tells of a failed write; the buffer makes
  // the check free.
  if (std::fwrite(text.data(), 1, text.size(), file->out) != text.size()) fail(channel, errno);
}

std::optional<std::string> Channels::read_line(int channel) {
  File* file = find(channel);
  if (file == nullptr) return std::nullopt;
  if (file->writing) return std::nullopt;
  if (file->next >= file->lines.size()) return std::nullopt;
  return file->lines[file->next++];
}

void Channels::step_back(int channel) {
  File* file = find(channel);
  if (file != nullptr && !file->writing && file->next > 0) --file->next;
}

int Channels::line_number(int channel) const {
  auto it = files_.find(channel);
  if (it == files_.end() || it->second.writing) return 0;
  return static_cast<int>(it->second.next);
}

int Channels::finish_writing(File& file) {
  int error = 0;
  if (file.out != nullptr) {
    // Buffered data reach the device only now, so a full disk often shows
    // here first.
    errno = 0;
    if (std::fflush(file.out) != 0 || std::ferror(file.out)) error = errno != 0 ? errno : EIO;
    errno = 0;
    if (std::fclose(file.out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    file.out = nullptr;
  }
  file.writing = false;
  return error;
}

void Channels::fail(int channel, int error) {
  File* file = find(channel);
  const std::string name = file != nullptr ? file->name : default_name(channel);
  if (file != nullptr) finish_writing(*file);
  files_.erase(channel);
  stop_run(cannot_write, name, error);
}

void Channels::rewind(int channel) {
  File* file = find(channel);
  if (file == nullptr) return;
  if (file->writing) {
    if (const int error = finish_writing(*file); error != 0) fail(channel, error);
    load_lines(file->path, file->lines);
  }
  file->next = 0;
}

void Channels::close(int channel) {
  File* file = find(channel);
  if (file == nullptr) return;
  if (const int error = finish_writing(*file); error != 0) fail(channel, error);
  files_.erase(channel);
}

void Channels::close_delete(int channel) {
  File* file = find(channel);
  if (file == nullptr) return;
  // The contents are dropped, so a write that failed loses nothing.
  finish_writing(*file);
  const std::string name = file->name;
  const std::filesystem::path path = file->path;
  files_.erase(channel);
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) stop_run(cannot_delete, name, error.value());
}

void Channels::close_every(std::optional<int> kept) {
  // Every file is closed, whatever failed; the first failure is reported.
  std::optional<std::pair<std::string, int>> first_failure;
  for (auto it = files_.begin(); it != files_.end();) {
    if (kept && it->first == *kept) {
      ++it;
      continue;
    }
    const int error = finish_writing(it->second);
    if (error != 0 && !first_failure) first_failure.emplace(it->second.name, error);
    it = files_.erase(it);
  }
  if (first_failure) stop_run(cannot_write, first_failure->first, first_failure->second);
}

void Channels::close_all() { close_every(std::nullopt); }

void Channels::close_all_except(int kept) { close_every(kept); }

bool Channels::is_open(int channel) const { return files_.count(channel) != 0; }

std::string Channels::name(int channel) const {
  auto it = files_.find(channel);
  return it == files_.end() ? std::string() : it->second.name;
}

std::string Channels::default_name(int channel) {
  char text[16];
  std::snprintf(text, sizeof text, "FOR%03d.DAT", channel);
  return text;
}

}  // namespace quorvane
