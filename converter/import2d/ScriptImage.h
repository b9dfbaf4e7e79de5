#pragma once
// Reading the image file a script statement names, the one way for every statement that takes
// an image (Texture, DataMap, Sprite, Logo, Font).
#include <string>

class CzBitmap;

// Loads the file (its name mapped as every file a script names is; folders and special files
// refused before anything is read) into image. Any failure stops the conversion with a message
// naming the statement's place and the file. A maxSide above 0 refuses an image stated larger
// on either side before it is decoded.
void LoadScriptImage(CzBitmap& image, const char* name, const std::string& place, int maxSide = 0);

// The size the file's header states, refused as LoadScriptImage refuses it, without decoding the
// image: a statement learns of a missing, damaged or oversized file at its own line.
void ScriptImageSize(const char* name, const std::string& place, int maxSide, int& width, int& height);
