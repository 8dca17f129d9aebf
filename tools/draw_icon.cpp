// Draws the application icon (a rounded tile with a "P" made of a stem and a
// bowl) at every size the icon set needs and writes the PNGs plus icon.ico
// (every entry PNG-compressed, in the order 32, 16, 24, 48, 64, 256).
// Not part of the build: run it by hand when the artwork changes.
//
//   g++ -std=c++23 -O2 tools/draw_icon.cpp -lpng -o /tmp/draw_icon && /tmp/draw_icon resources/icons
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgba { double r, g, b, a; };

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Signed distance to a rounded box centred at (0.5, 0.5).
double roundedBox(double x, double y, double half, double radius) {
    double qx = std::fabs(x - 0.5) - half + radius, qy = std::fabs(y - 0.5) - half + radius;
    double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

// Colour of the artwork at a point of the unit square.
Rgba shade(double x, double y) {
    if (roundedBox(x, y, 0.46, 0.13) > 0) return {0, 0, 0, 0};
    // tile: a diagonal gradient from teal to deep indigo
    double t = clamp01((x + y) / 2.0);
    Rgba c{0.05 + 0.10 * t, 0.62 - 0.40 * t, 0.66 - 0.08 * t, 1};
    // the letter: a stem and a ring-shaped bowl, white
    bool stem = x > 0.30 && x < 0.42 && y > 0.18 && y < 0.80;
    double d = std::hypot(x - 0.50, y - 0.39);
    bool bowl = d > 0.09 && d < 0.21 && x > 0.36;
    bool bar = x > 0.36 && x < 0.50 && ((y > 0.18 && y < 0.30) || (y > 0.48 && y < 0.60));
    if (stem || bowl || bar) c = {0.97, 0.98, 1.0, 1};
    return c;
}

std::vector<uint8_t> render(int size) {
    const int ss = 8;  // supersampling per axis
    std::vector<uint8_t> px(size * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < ss; ++sy)
                for (int sx = 0; sx < ss; ++sx) {
                    Rgba c = shade((x + (sx + 0.5) / ss) / size, (y + (sy + 0.5) / ss) / size);
                    r += c.r * c.a; g += c.g * c.a; b += c.b * c.a; a += c.a;
                }
            uint8_t* p = &px[(y * size + x) * 4];
            p[3] = static_cast<uint8_t>(std::lround(255 * a / (ss * ss)));
            if (a > 0) {
                p[0] = static_cast<uint8_t>(std::lround(255 * r / a));
                p[1] = static_cast<uint8_t>(std::lround(255 * g / a));
                p[2] = static_cast<uint8_t>(std::lround(255 * b / a));
            }
        }
    return px;
}

std::vector<uint8_t> encodePng(int size, const std::vector<uint8_t>& px) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = size;
    image.height = size;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t bytes = 0;
    png_image_write_to_memory(&image, nullptr, &bytes, 0, px.data(), 0, nullptr);
    std::vector<uint8_t> out(bytes);
    if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, px.data(), 0, nullptr)) return {};
    out.resize(bytes);
    return out;
}

void put16(std::vector<uint8_t>& v, unsigned x) { v.push_back(x & 0xff); v.push_back(x >> 8); }
void put32(std::vector<uint8_t>& v, unsigned x) { put16(v, x & 0xffff); put16(v, x >> 16); }

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : "resources/icons";
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    const int icoOrder[] = {32, 16, 24, 48, 64, 256};
    std::vector<std::vector<uint8_t>> pngs;
    for (int size : icoOrder) {
        pngs.push_back(encodePng(size, render(size)));
        write(std::to_string(size) + "x" + std::to_string(size) + ".png", pngs.back());
    }
    write("128x128.png", encodePng(128, render(128)));
    write("128x128@2x.png", encodePng(256, render(256)));

    std::vector<uint8_t> ico;
    put16(ico, 0); put16(ico, 1); put16(ico, 6);
    unsigned offset = 6 + 16 * 6;
    for (size_t i = 0; i < 6; ++i) {
        int s = icoOrder[i];
        ico.push_back(s >= 256 ? 0 : s); ico.push_back(s >= 256 ? 0 : s);
        ico.push_back(0); ico.push_back(0);
        put16(ico, 1); put16(ico, 32);
        put32(ico, pngs[i].size()); put32(ico, offset);
        offset += pngs[i].size();
    }
    for (auto& p : pngs) ico.insert(ico.end(), p.begin(), p.end());
    write("icon.ico", ico);
    return 0;
}
