// The patch operations over real files: a patch executable of the test's
// own (its working copy lands in the user's temporary folder, under a name no
// other test uses), an original file, and the scripted window.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "patch/session.h"
#include "payload_bytes.h"
#include "raised.h"
#include "scripted_window.h"
#include "test_files.h"

class OperationTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the patch executable, a stub image of imageSize bytes carrying the payload.
  void UsePayload(const Bytes& payload, size_t imageSize = 4096);
  // Writes the original file; returns its path.
  std::string Original(const Bytes& content, const std::string& name = "game.dat");

  // "Выбрать файл", the dialog answered with path.
  void Choose(const std::string& path);
  // "Выбрать файл", the dialog cancelled.
  void ChooseCancelled();
  // "Патчить!" with the backup box as given.
  void Apply(bool backup = false);
  // The working copy's folder of this process, empty or not.
  bool WorkingCopyFolderExists() const;

  TestFolder folder_;
  std::string exePath_;
  std::string workingCopyFolder_;  // ends with a delimiter
  std::string workingCopyPath_;
  ScriptedWindow window_;
  Session session_;  // made anew for each test
};
