#pragma once

#include <cstdint>
#include <vector>

// A figure of the rasteriser: move, line and cubic-curve segments in float coordinates, handed in
// order to any ZPath::Iterator.
class ZPath {
public:
    enum SegmentType : uint8_t {
        kPoint = 0,  // control or end point of the curve entry before it
        kMove = 1,
        kLine = 2,
        kQuad = 3,   // (x, y) is the control point; one kPoint follows
        kCubic = 4,  // (x, y) is the first control point; two kPoints follow
        kClose = 6,
        kEnd = 7,  // iteration stops here
    };

    struct Segment {
        float x;
        float y;
        uint8_t type;
    };

    // A consumer of segments. Curves continue from the consumer's current point.
    class Iterator {
    public:
        virtual void begin() = 0;
        virtual void moveTo(float x, float y) = 0;
        virtual void lineTo(float x, float y) = 0;
        virtual void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) = 0;
        virtual void quadTo(float cx, float cy, float x, float y) = 0;
        virtual void arcTo(float rx, float ry, float x, float y, float reserved, int direction) = 0;
        virtual void close() = 0;
        virtual ~Iterator() = default;
        virtual void subdivideQuad(float x0, float y0, float cx, float cy, float x1, float y1) = 0;
    };

    ZPath();
    virtual ~ZPath() = default;

    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    // Close and finish carry the path's first point.
    void close();
    void finish();

    void iterate(Iterator* it) const;

    const std::vector<Segment>& segments() const { return segments_; }

private:
    void append(float x, float y, uint8_t type);
    void appendFirstPoint(uint8_t type);

    std::vector<Segment> segments_;
};
