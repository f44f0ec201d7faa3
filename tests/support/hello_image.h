// The image the tests of the Linux programs start from: one memory file,
// HELLO (hello_file.h), where its keys find it and save HI; what
// the image is before and after that save; and a shell to run the programs
// on it. For tests built with DIDI_BINARY and DIDI_IMAGE_BINARY.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "hello_file.h"
#include "process.h"

namespace hello_image {

class Test : public testing::Test {
 protected:
  void SetUp() override {
    image::Bytes bytes(0x40000, 0);
    image::lay_memory_file(bytes, file);
    before_ = std::string(bytes.begin(), bytes.end());
    saved_ = before_;
    saved_.replace(file.data_start(), 3, std::string("HI\0", 3));
    process::write_file(image_, before_);
  }
  // Runs a shell command with $0 didi, $1 the image and $2 didi-image.
  process::Result shell(const std::string& command, const std::string& keys = "") {
    return process::run({"/bin/sh", "-c", command, DIDI_BINARY, image_, DIDI_IMAGE_BINARY}, keys);
  }
  std::string image() const { return process::read_file(image_); }

  process::TempDir dir_;
  std::string image_ = dir_.path("memory.img");
  std::string before_, saved_;
};

}  // namespace hello_image
