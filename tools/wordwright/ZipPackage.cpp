#include "tools/wordwright/ZipPackage.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace nimbus::wordwright {

namespace {

class ErrorHolder {
public:
    ErrorHolder() { zip_error_init(&error_); }
    ~ErrorHolder() { zip_error_fini(&error_); }
    ErrorHolder(const ErrorHolder&) = delete;
    ErrorHolder& operator=(const ErrorHolder&) = delete;
    zip_error_t* Get() { return &error_; }
    std::string Text() { return zip_error_strerror(&error_); }

private:
    zip_error_t error_;
};

// An archive that is thrown away unless Close() wrote it.
class ArchiveHolder {
public:
    explicit ArchiveHolder(zip_t* archive) noexcept : archive_(archive) {}
    ~ArchiveHolder() {
        if (archive_ != nullptr) {
            zip_discard(archive_);
        }
    }
    ArchiveHolder(const ArchiveHolder&) = delete;
    ArchiveHolder& operator=(const ArchiveHolder&) = delete;
    zip_t* Get() const noexcept { return archive_; }
    bool Close(std::string& error) {
        if (zip_close(archive_) != 0) {
            error = zip_strerror(archive_);
            return false;
        }
        archive_ = nullptr;
        return true;
    }

private:
    zip_t* archive_;
};

class SourceHolder {
public:
    explicit SourceHolder(zip_source_t* source) noexcept : source_(source) {}
    ~SourceHolder() {
        if (source_ != nullptr) {
            zip_source_free(source_);
        }
    }
    SourceHolder(const SourceHolder&) = delete;
    SourceHolder& operator=(const SourceHolder&) = delete;
    zip_source_t* Get() const noexcept { return source_; }
    // The archive opened on the source now owns it.
    zip_source_t* Release() noexcept {
        zip_source_t* source = source_;
        source_ = nullptr;
        return source;
    }

private:
    zip_source_t* source_;
};

class FileHolder {
public:
    explicit FileHolder(zip_file_t* file) noexcept : file_(file) {}
    ~FileHolder() {
        if (file_ != nullptr) {
            zip_fclose(file_);
        }
    }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    zip_file_t* Get() const noexcept { return file_; }

private:
    zip_file_t* file_;
};

constexpr zip_uint64_t kFirstRead = 64 * 1024;

bool ReadEntry(zip_t* archive, zip_uint64_t index, ZipEntry& entry, std::string& error) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0) {
        error = zip_strerror(archive);
        return false;
    }
    entry.name = stat.name;
    if (!entry.name.empty() && entry.name.back() == '/') {
        return true;
    }
    FileHolder file(zip_fopen_index(archive, index, 0));
    if (file.Get() == nullptr) {
        error = "part " + entry.name + ": " + zip_strerror(archive);
        return false;
    }
    // The buffer grows with what the part really unpacks to: the announced size may be a lie,
    // and a part that claims 128 MB in 200 bytes must not cost 128 MB before it proves damaged.
    entry.data.clear();
    zip_uint64_t done = 0;
    while (done < stat.size) {
        if (done == entry.data.size()) {
            entry.data.resize(static_cast<size_t>(
                std::min<zip_uint64_t>(stat.size, std::max<zip_uint64_t>(done * 2, kFirstRead))));
        }
        const zip_int64_t got = zip_fread(file.Get(), entry.data.data() + done, entry.data.size() - done);
        if (got <= 0) {
            entry.data.clear();
            error = "part " + entry.name + " is damaged";
            return false;
        }
        done += static_cast<zip_uint64_t>(got);
    }
    // Reading on to the end is what makes libzip compare the checksum.
    char extra = 0;
    if (zip_fread(file.Get(), &extra, 1) != 0) {
        error = "part " + entry.name + " is damaged";
        return false;
    }
    return true;
}

}  // namespace

bool ReadZip(const std::string& bytes, std::vector<ZipEntry>& entries, std::string& error,
             unsigned long long limit) {
    entries.clear();
    ErrorHolder zipError;
    SourceHolder source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, zipError.Get()));
    if (source.Get() == nullptr) {
        error = zipError.Text();
        return false;
    }
    ArchiveHolder archive(zip_open_from_source(source.Get(), ZIP_RDONLY, zipError.Get()));
    if (archive.Get() == nullptr) {
        error = "not a zip package (" + zipError.Text() + ")";
        return false;
    }
    source.Release();
    const zip_int64_t count = zip_get_num_entries(archive.Get(), 0);
    if (count < 0) {
        error = zip_strerror(archive.Get());
        return false;
    }
    // The sizes the archive announces, summed before anything is unpacked; reading a part
    // never yields more than its announced size (libzip checks it).
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.Get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            (stat.valid & ZIP_STAT_SIZE) == 0) {
            error = zip_strerror(archive.Get());
            return false;
        }
        total += std::min<zip_uint64_t>(stat.size, limit + 1);
        if (total > limit) {
            error = "its parts unpack to more than " + std::to_string(limit >> 20) + " MB";
            return false;
        }
    }
    entries.resize(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        if (!ReadEntry(archive.Get(), static_cast<zip_uint64_t>(i), entries[static_cast<size_t>(i)], error)) {
            entries.clear();
            return false;
        }
    }
    return true;
}

bool WriteZip(const std::vector<ZipEntry>& entries, std::string& bytes, std::string& error) {
    ErrorHolder zipError;
    SourceHolder source(zip_source_buffer_create(nullptr, 0, 0, zipError.Get()));
    if (source.Get() == nullptr) {
        error = zipError.Text();
        return false;
    }
    {
        ArchiveHolder archive(zip_open_from_source(source.Get(), ZIP_TRUNCATE, zipError.Get()));
        if (archive.Get() == nullptr) {
            error = zipError.Text();
            return false;
        }
        // The archive took over our reference; keep one of our own, since zip_close writes
        // the finished package into this source and we read it from there.
        zip_source_keep(source.Get());
        for (const ZipEntry& entry : entries) {
            if (!entry.name.empty() && entry.name.back() == '/') {
                if (zip_dir_add(archive.Get(), entry.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
                    error = zip_strerror(archive.Get());
                    return false;
                }
                continue;
            }
            zip_source_t* data = zip_source_buffer(archive.Get(), entry.data.data(), entry.data.size(), 0);
            if (data == nullptr) {
                error = zip_strerror(archive.Get());
                return false;
            }
            if (zip_file_add(archive.Get(), entry.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) <
                0) {
                zip_source_free(data);
                error = zip_strerror(archive.Get());
                return false;
            }
        }
        if (!archive.Close(error)) {
            return false;
        }
    }
    if (zip_source_is_deleted(source.Get()) || zip_source_open(source.Get()) != 0) {
        error = "cannot read back the package";
        return false;
    }
    bool read = false;
    if (zip_source_seek(source.Get(), 0, SEEK_END) == 0) {
        const zip_int64_t size = zip_source_tell(source.Get());
        if (size >= 0 && zip_source_seek(source.Get(), 0, SEEK_SET) == 0) {
            bytes.resize(static_cast<size_t>(size));
            read = zip_source_read(source.Get(), bytes.data(), static_cast<zip_uint64_t>(size)) == size;
        }
    }
    zip_source_close(source.Get());
    if (!read) {
        error = "cannot read back the package";
    }
    return read;
}

}  // namespace nimbus::wordwright
