// A temporary folder of a test's own, with its fixture files, removed with everything in it.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

// Writes the bytes into the file at path, replacing it.
inline void writeFile(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ((ssize_t)bytes.size(), write(fd, bytes.data(), bytes.size())) << path;
    close(fd);
}

struct TempDir {
    std::string path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillark-test-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (mkdtemp(name.data())) path = name.data();
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The full path of a name in the folder.
    std::string file(const std::string& name) const { return path + "/" + name; }
    // Writes a file of the given bytes into the folder; returns its full path.
    std::string file(const std::string& name, const std::string& bytes) const {
        std::string full = file(name);
        writeFile(full, bytes);
        return full;
    }
    std::string write(const std::string& name, const std::string& bytes) const { return file(name, bytes); }
    // A sparse file of size bytes, holding bytes at offset and zeros everywhere else; returns its path.
    std::string writeSparse(const std::string& name, int64_t size, int64_t offset,
                            const std::string& bytes) const {
        std::string full = file(name);
        int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0) << full;
        EXPECT_EQ(0, ftruncate(fd, (off_t)size)) << full;
        EXPECT_EQ((ssize_t)bytes.size(), pwrite(fd, bytes.data(), bytes.size(), (off_t)offset)) << full;
        close(fd);
        return full;
    }
};
