#pragma once
// The name an author most likely meant when a word names nothing: a slip of a letter or two.
#include <string>
#include <vector>

// Letters inserted, dropped or changed to make one word of the other, case aside.
size_t EditDistance(const std::string& a, const std::string& b);

// The candidate nearest the word when the word is a likely slip of it (at most two letters off,
// and fewer than half the word's); empty when none is.
std::string NearestName(const std::string& word, const std::vector<std::string>& candidates);
