#include "fault_scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/host.h"
#include "patch/operations.h"
#include "patch/working_copy.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// Names in a scene's picture are compared with '/' on every platform.
std::string GenericUtf8(const fs::path& path) {
  // In C++20 this is char8_t text, which doesn't convert to std::string, hence the copy through
  // iterators.
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

void AddToPicture(Picture& picture, const std::string& folder, const std::string& lead) {
  const fs::path root = FsPath(folder);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = lead + GenericUtf8(fs::relative(entry.path(), root));
    if (entry.is_directory()) {
      // The slash sorts a folder before its contents, so a reverse walk of the picture meets
      // "data/game.dat" before "data/".
      picture[name + "/"] = std::nullopt;
    } else {
      std::ifstream in(entry.path(), std::ios::binary | std::ios::ate);
      if (!in) {
        ADD_FAILURE() << "cannot read " << name;
        continue;
      }
      // The stream was opened at its end, so tellg gives the size before the seek back to the
      // start.
      Bytes bytes(static_cast<size_t>(in.tellg()));
      in.seekg(0);
      in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      // A failed read is stored as one '?' byte, not as nullopt, which would make the file look
      // like a folder.
      picture[name] = in ? std::optional<Bytes>(bytes) : std::optional<Bytes>(Bytes{'?'});
    }
  }
}

}  // namespace

std::string FaultScene::SmallVolume() {
  const char* const volume = std::getenv("TESSELK_SMALL_VOLUME");
  return volume != nullptr ? volume : "";
}

std::optional<uintmax_t> FaultScene::SmallVolumeRoom(uintmax_t limit) {
  const fs::path probe = FsPath(SmallVolume()) / "tesselk-faults-room-probe";
  const std::string chunk(4096, 'r');
  uintmax_t written = 0;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    // Flushing each chunk makes a full volume show at the chunk that didn't fit. The answer is a
    // multiple of 4096: with limit 10000 the loop stops at 12288 and the result is nullopt, while
    // room for 9000 bytes gives 8192.
    while (out && written <= limit) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      out.flush();
      if (out) written += chunk.size();
    }
  }
  std::error_code ignored;
  fs::remove(probe, ignored);
  if (written > limit) return std::nullopt;
  return written;
}

FaultScene::FaultScene(Placement placement) : placement_(placement) {
  const std::string tag = RandomTag();
  local_ = GenericUtf8(fs::temp_directory_path() / FsPath("tesselk-faults-" + tag)) + "/";
  for (const char* folder : {"exe", "tmp", "start", "data"}) {
    fs::create_directories(FsPath(local_ + folder));
  }
  if (placement != Placement::Local) {
    volume_ = GenericUtf8(FsPath(SmallVolume()) / FsPath("tesselk-faults-" + tag)) + "/";
    fs::create_directories(
        FsPath(volume_ + (placement == Placement::OriginalOnSmallVolume ? "data" : "tmp")));
  }
  savedDirectory_ = CurrentDirectory();
  savedTemporary_ = SetTemporaryFolder(Path("tmp/"));
  SetPatchExecutablePath(Path("exe/" + std::string(kExeName)));
}

Session FaultScene::NewSession() const {
  Session session;
  session.StartDirectory = Path("start/");
  return session;
}

FaultScene::~FaultScene() {
  // Leaving the scene's folders comes first, since Windows won't remove a directory that is
  // current.
  ChangeDirectory(savedDirectory_);
  SetPatchExecutablePath("");
  RestoreTemporaryFolder(savedTemporary_);
  RemoveTree(local_);
  if (!volume_.empty()) RemoveTree(volume_);
}

std::string FaultScene::FolderOf(std::string_view name) const {
  // The slash is part of the test: "data/x" moves to the volume, a bare "data" stays local.
  if (placement_ == Placement::OriginalOnSmallVolume && name.starts_with("data/")) return volume_;
  if (placement_ == Placement::TemporaryOnSmallVolume && name.starts_with("tmp/")) return volume_;
  return local_;
}

std::string FaultScene::Path(std::string_view name) const {
  return FolderOf(name) + std::string(name);
}

void FaultScene::Write(std::string_view name, const Bytes& bytes) {
  WriteFile(Path(name), bytes);
}

Bytes FaultScene::Read(std::string_view name) const {
  // Reads the whole scene for one file. A missing name, a folder and an empty file all give empty
  // bytes.
  const Picture picture = Take();
  const auto found = picture.find(std::string(name));
  return found != picture.end() && found->second ? *found->second : Bytes{};
}

void FaultScene::MakeReadOnly(std::string_view name) {
  MarkReadOnly(Path(name));
}

void FaultScene::Remove(std::string_view name) {
  fs::remove(FsPath(Path(name)));
}

void FaultScene::MakeFolder(std::string_view name) {
  fs::create_directories(FsPath(Path(name)));
}

Picture FaultScene::Take() const {
  Picture picture;
  AddToPicture(picture, local_, "");
  // The small volume's folder stands in for the local folder of that name.
  if (!volume_.empty()) AddToPicture(picture, volume_, "");
  return picture;
}
