/*
 * A normal appends a corner and the vertex after it completes that corner, so startRecording must
 * run first and each vertex needs its normal before it.
 */
#pragma once
// Vertex operations that record the corners the polygoniser emits.
#include <vector>

#include "metaballs/metaballs.h"

struct RecordedCorner {
    Vector3 normal;
    Vector3 vertex;
};

inline std::vector<RecordedCorner> recordedCorners;

inline void recordNormal(const float* n)
{
    recordedCorners.push_back({{n[0], n[1], n[2]}, {}});
}

inline void recordVertex(const float* v)
{
    recordedCorners.back().vertex = {v[0], v[1], v[2]};
}

inline void startRecording()
{
    recordedCorners.clear();
    setVertexOps({recordNormal, recordVertex});
}
