#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

// Timings of repeated runs of one thing, reported as the median with the
// spread (fastest to slowest) and the number of runs, so that a figure from
// a loaded machine can be judged.
class Samples {
public:
    void Add(double ms) { m_values.push_back(ms); }
    size_t Count() const { return m_values.size(); }
    double Median() const { return At(m_values.size() / 2); }
    double Min() const { return At(0); }
    double Max() const { return m_values.empty() ? -1 : At(m_values.size() - 1); }

    // "NAME: 1.2 ms (median of 11, spread 1.0-1.5)", with `digits` decimals.
    void Print(const char* name, int digits = 1) const {
        printf("%s: %.*f ms (median of %zu, spread %.*f-%.*f)\n", name, digits, Median(), Count(), digits, Min(),
               digits, Max());
    }

private:
    double At(size_t index) const {
        if (m_values.empty()) return -1;
        std::vector<double> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[index];
    }
    std::vector<double> m_values;
};
