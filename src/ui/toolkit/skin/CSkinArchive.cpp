/*
 * Opens a zip archive over its own copy of the given bytes and reads whole entries from it by
 * name.
 */
#include "ui/toolkit/skin/CSkinArchive.h"

#include <zip.h>

std::unique_ptr<CSkinArchive> CSkinArchive::Open(const void* data, size_t size) {
    if (data == nullptr || size == 0) {
        return nullptr;
    }
    std::unique_ptr<CSkinArchive> archive(new CSkinArchive);
    // The source below refers to this buffer without copying or freeing it, so m_bytes must stay
    // unchanged for as long as m_zip is open.
    archive->m_bytes.assign(static_cast<const char*>(data), size);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(archive->m_bytes.data(), archive->m_bytes.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return nullptr;
    }
    archive->m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (archive->m_zip == nullptr) {
        // The source passes to the archive only when opening succeeds; after a failure it must be
        // freed here.
        zip_source_free(source);
        return nullptr;
    }
    return archive;
}

CSkinArchive::~CSkinArchive() {
    if (m_zip != nullptr) {
        zip_discard(m_zip);
    }
}

std::optional<std::string> CSkinArchive::Read(const std::string& name) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(m_zip, name.c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen(m_zip, name.c_str(), 0);
    if (file == nullptr) {
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(stat.size), '\0');
    zip_int64_t read = bytes.empty() ? 0 : zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    // A short read counts as a failure, so callers get the complete entry or nothing. An empty
    // entry gives an empty string.
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        return std::nullopt;
    }
    return bytes;
}
