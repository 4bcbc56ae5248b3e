#pragma once
// The bodies of the fuzz targets, shared with the tests that replay the committed inputs: each
// takes one input as a file would hold it, runs it through the loader and, when it loads, the
// queries the game makes. Neither may crash, hang or leak on any input.

#include <cstddef>
#include <cstdint>

namespace vorx::fuzz {

/// data/arena.json: ParseArena, then the footprint and road checks the scene uses.
void ArenaInput(const uint8_t* data, size_t size);
/// data/arena.nav: NavMesh::FromBytes, then path and position queries, obstacle removals with
/// their tile rebuilds, and the restore.
void NavInput(const uint8_t* data, size_t size);
/// A cross-promotion list or remote-settings document: ParseCrossPromote with the invariants the
/// game relies on, and the JSON reads of the remote-settings service.
void PromoInput(const uint8_t* data, size_t size);
/// A downloaded promotion clip: VideoSource's checks, its packet scan and a few decoded pictures.
void VideoInput(const uint8_t* data, size_t size);

}  // namespace vorx::fuzz
