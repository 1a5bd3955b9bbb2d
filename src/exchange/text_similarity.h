#pragma once
// How alike two texts are (0..1), for deciding whether an edited text may replace the collection's:
// n-gram and word matches in both directions, on the raw texts and on their plain text.
#include <string>

double TextSimilarity(const std::string& a, const std::string& b);
double DirectionalSimilarity(const std::string& a, const std::string& b);
// The share of b's n-grams (by character) found in a; 1 for equal texts. Linear in the lengths.
double NGramMatch(const std::string& a, const std::string& b, int n);
// The share of b's words found as substrings of a.
double WordMatch(const std::string& a, const std::string& b);
