/*
 * Guards a run's files before anything is executed: each script command is checked for usable
 * picture files, and the paths it touches are registered so that conflicting uses are refused.
 * Registration compares a new path with all entries recorded so far, so a conflict is reported at
 * the later use and described by the earlier one. The registry is optional; without it the
 * pictures are still checked, but not the clashes between files.
 */
#include "sim/run/files.h"

#include "host/image.h"
#include "host/output_file.h"
#include "host/png.h"

namespace sim {

bool RunFiles::add(const std::string& path, Entry entry, std::string* why) {
  entry.identity = host::file_identity(path);
  if (entry.identity.empty()) return true;  // a device, or what is refused elsewhere
  for (const Entry& e : entries_) {
    if (e.identity != entry.identity) continue;
    if (!e.output && !entry.output) continue;  // read twice
    // Two outputs share a file only with equal, non-empty kinds: two screenshot lines may write
    // one PNG, while outputs with an empty kind never share.
    if (e.output && entry.output && !e.kind.empty() && e.kind == entry.kind) continue;
    *why = "'" + path + "' is " + e.what;
    return false;
  }
  // Permitted repeats are stored as well, each with its own description.
  entries_.push_back(std::move(entry));
  return true;
}

bool RunFiles::add_input(const std::string& path, const std::string& what, std::string* why) {
  return add(path, Entry{{}, false, {}, what}, why);
}

bool RunFiles::add_output(const std::string& path, const std::string& kind, const std::string& by,
                          std::string* why) {
  return add(path, Entry{{}, true, kind, "also written by " + by}, why);
}

std::string diff_path(const std::string& reference) {
  const std::string suffix = ".png";
  // The strict comparison leaves a bare ".png" whole, giving ".png.diff.png". "a.png" becomes
  // "a.diff.png", and as case matters, "a.PNG" becomes "a.PNG.diff.png".
  if (reference.size() > suffix.size() &&
      reference.compare(reference.size() - suffix.size(), suffix.size(), suffix) == 0) {
    return reference.substr(0, reference.size() - suffix.size()) + ".diff.png";
  }
  return reference + ".diff.png";
}

bool check_files(const Script& script, int port_width, int port_height, std::string* error,
                 RunFiles* files) {
  for (const Command& c : script.commands) {
    if (!check_command_files(c, port_width, port_height, error, files)) return false;
  }
  return true;
}

bool check_command_files(const Command& c, int port_width, int port_height, std::string* error,
                         RunFiles* files) {
  std::string why;
  const bool picture = c.kind == CommandKind::Screenshot || c.kind == CommandKind::ExpectScreen;
  if (picture && !host::png_available(&why)) {
    *error = c.where() + (c.kind == CommandKind::Screenshot ? ": screenshot: " : ": expect-screen: ") + why;
    return false;
  }
  if (c.kind == CommandKind::Screenshot) {
    if (!host::check_output_path(c.text, &why) ||
        (files && !files->add_output(c.text, "screenshot", c.where() + ": screenshot", &why))) {
      *error = c.where() + ": screenshot: " + why;
      return false;
    }
  }
  if (c.kind != CommandKind::ExpectScreen) return true;
  if (files) {
    const std::string diff = diff_path(c.text);
    if (!files->add_input(c.text, "a reference the script reads (" + c.where() + ")", &why)) {
      *error = c.where() + ": expect-screen: reference " + why;
      return false;
    }
    // The reference's identity is part of the kind, so repeated comparisons with one reference may
    // share a diff. Different references "a" and "a.png" both lead to "a.diff.png", and there the
    // differing kinds get the second refused.
    if (!files->add_output(diff, "diff " + host::file_identity(c.text),
                           c.where() + ": expect-screen (its diff)", &why)) {
      *error = c.where() + ": expect-screen: its diff " + why;
      return false;
    }
  }
  // The size from the header first: a small file can claim a huge picture.
  int width = 0, height = 0;
  host::Image reference;
  // What is not a PNG file is refused with the decoder's own words.
  if (!host::read_png_size(c.text, &width, &height, &why) &&
      !host::read_png(c.text, &reference, &why, port_width, port_height)) {
    *error = c.where() + ": expect-screen: cannot read reference '" + c.text + "': " + why;
    return false;
  }
  if (width != port_width || height != port_height) {
    *error = c.where() + ": expect-screen: reference '" + c.text + "' is " +
             std::to_string(width) + "x" + std::to_string(height) + ", the LCD is " +
             std::to_string(port_width) + "x" + std::to_string(port_height);
    return false;
  }
  // Decodes the whole picture although the result is dropped, so that damage after the header
  // stops the run here; expect-screen reads the file again when it executes.
  if (!host::read_png(c.text, &reference, &why, port_width, port_height)) {
    *error = c.where() + ": expect-screen: cannot read reference '" + c.text + "': " + why;
    return false;
  }
  return true;
}

}  // namespace sim
