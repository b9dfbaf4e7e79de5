#pragma once
// The layout checks an image file passes before any decoder sees it.
#include <cstdint>
#include <vector>

// PX_OK when every PNG chunk lies inside the file with a matching checksum, up to the end
// marker; PX_ERR_EOF, PX_ERR_CRC or PX_ERR_FORMAT otherwise. Other files pass.
int CheckPngChunks(const std::vector<uint8_t>& bytes);

// PX_OK when a GIF, JPEG or targa file holds every block, segment or pixel its headers state;
// PX_ERR_EOF when it ends early, PX_ERR_FORMAT when a GIF's block structure is broken. Other
// files pass.
int CheckBlockLayout(const std::vector<uint8_t>& bytes);
