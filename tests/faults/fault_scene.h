// The files of one fault: the patch executable, the folder of the original
// file and its backups, the folder for temporary files where the working
// copy is made, and the start directory, all in a fresh folder; the original's
// folder or the temporary folder may instead lie on a small volume. The scene
// points the operations at them and puts everything back when it goes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bytes.h"
#include "patch/session.h"
#include "platform_faults.h"

enum class Placement { Local, OriginalOnSmallVolume, TemporaryOnSmallVolume };

// Every file and folder of a scene by name ("data/game.dat"); a folder has no bytes.
using Picture = std::map<std::string, std::optional<Bytes>>;

class FaultScene {
 public:
  static constexpr std::string_view kExeName = "fix.exe";

  // The small volume of TESSELK_SMALL_VOLUME, when one is given; empty otherwise.
  static std::string SmallVolume();
  // Bytes a file on the small volume can hold, found by filling it (Wine
  // reports the free space of Z:'s root for every folder below it), or
  // nullopt when limit bytes fit.
  static std::optional<uintmax_t> SmallVolumeRoom(uintmax_t limit);

  explicit FaultScene(Placement placement);
  ~FaultScene();
  FaultScene(const FaultScene&) = delete;
  FaultScene& operator=(const FaultScene&) = delete;

  // Full path of a scene name: "exe/...", "tmp/...", "start/" or "data/...".
  std::string Path(std::string_view name) const;
  void Write(std::string_view name, const Bytes& bytes);
  Bytes Read(std::string_view name) const;
  void MakeReadOnly(std::string_view name);
  void Remove(std::string_view name);
  void MakeFolder(std::string_view name);

  Picture Take() const;
  // The session of the program started in the scene: nothing chosen, "start/"
  // its start directory.
  Session NewSession() const;

 private:
  std::string FolderOf(std::string_view name) const;

  std::string local_;   // every folder but the one on the small volume
  std::string volume_;  // on the small volume; empty when not used
  Placement placement_;
  SavedTemporaryFolder savedTemporary_;
  std::string savedDirectory_;
};
