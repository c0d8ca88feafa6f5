#include "platform/channels.hpp"

#include <cstdio>
#include <fstream>

namespace quorvane {

namespace {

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

Channels::~Channels() { close_all(); }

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
  if (file.name.empty()) return false;
  file.out = std::fopen(file.path.c_str(), "wb");
  if (file.out == nullptr) return false;
  file.writing = true;
  files_[channel] = std::move(file);
  return true;
}

void Channels::write(int channel, std::string_view text) {
  File* file = find(channel);
  if (file == nullptr) {
    open_new(channel, default_name(channel));
    file = find(channel);
    if (file == nullptr) return;
  }
  if (!file->writing) {
    // Writing after reading continues the file after the lines read so far.
    std::vector<std::string> kept(file->lines.begin(), file->lines.begin() + file->next);
    file->out = std::fopen(file->path.c_str(), "wb");
    if (file->out == nullptr) return;
    for (const auto& line : kept) {
      std::fwrite(line.data(), 1, line.size(), file->out);
      std::fputc('\n', file->out);
    }
    file->writing = true;
    file->lines.clear();
    file->next = 0;
  }
  std::fwrite(text.data(), 1, text.size(), file->out);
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

void Channels::finish_writing(File& file) {
  if (file.out != nullptr) {
    std::fclose(file.out);
    file.out = nullptr;
  }
  file.writing = false;
}

void Channels::rewind(int channel) {
  File* file = find(channel);
  if (file == nullptr) return;
  if (file->writing) {
    finish_writing(*file);
    load_lines(file->path, file->lines);
  }
  file->next = 0;
}

void Channels::close(int channel) {
  File* file = find(channel);
  if (file == nullptr) return;
  finish_writing(*file);
  files_.erase(channel);
}

void Channels::close_delete(int channel) {
  File* file = find(channel);
  if (file == nullptr) return;
  finish_writing(*file);
  std::error_code error;
  std::filesystem::remove(file->path, error);
  files_.erase(channel);
}

void Channels::close_all() {
  for (auto& [channel, file] : files_) finish_writing(file);
  files_.clear();
}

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
