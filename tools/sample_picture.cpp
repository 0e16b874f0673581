/*
 * Renders a landscape pixel by pixel: makeScene lays out buildings once from a fixed-seed
 * generator, pixelAt picks ground, lake, building or sky for each pixel, and withGrain adds
 * per-channel noise before rounding to bytes. All randomness comes from the coordinate hash with
 * fixed seeds or a fixed-seed std::mt19937, so one size always yields identical bytes. Scene
 * positions are fractions of width and height, while noise cell sizes scale with the shorter side.
 */
#include "sample_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {

using Colour = std::array<double, 3>;

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

double unitHash(uint32_t x, uint32_t y, uint32_t seed)
{
    return hash(x, y, seed) / 4294967296.0;
}

double smoothStep(double t)
{
    // Eases t in [0, 1] so blends have zero slope at both ends; 0.5 stays 0.5 and 0.25 becomes
    // 0.15625.
    return t * t * (3 - 2 * t);
}

// Smooth noise in [0, 1): random values on a lattice of `cell` pixels,
// blended between lattice points.
double valueNoise(double x, double y, double cell, uint32_t seed)
{
    const double gx = x / cell, gy = y / cell;
    const double floorX = std::floor(gx), floorY = std::floor(gy);
    // Going through int64_t lets negative lattice indices wrap into uint32_t, and ix + 1 wraps the
    // same way. For x = 25 and cell 10, gx is 2.5, ix is 2 and fx is smoothStep(0.5) = 0.5.
    const auto ix = static_cast<uint32_t>(static_cast<int64_t>(floorX));
    const auto iy = static_cast<uint32_t>(static_cast<int64_t>(floorY));
    const double fx = smoothStep(gx - floorX), fy = smoothStep(gy - floorY);
    const double top = std::lerp(unitHash(ix, iy, seed), unitHash(ix + 1, iy, seed), fx);
    const double bottom =
        std::lerp(unitHash(ix, iy + 1, seed), unitHash(ix + 1, iy + 1, seed), fx);
    return std::lerp(top, bottom, fy);
}

Colour mix(const Colour& a, const Colour& b, double t)
{
    return {std::lerp(a[0], b[0], t), std::lerp(a[1], b[1], t), std::lerp(a[2], b[2], t)};
}

struct Building {
    double left, right, top; // fractions of the width and height
    Colour colour;
};

struct Scene {
    double scale; // pixels per unit of the shorter side
    std::vector<Building> buildings;
};

// std::mt19937's sequence is fixed by the standard, unlike the distributions.
double nextUnit(std::mt19937& generator)
{
    return generator() / 4294967296.0;
}

// Buildings go left to right from 0.02 until a left edge reaches 0.5, each 0.03 to 0.08 wide with
// a gap of 0.005 to 0.025, so none overlap. Each value takes one draw in a fixed order, so adding
// or reordering a draw changes the whole skyline.
Scene makeScene(int width, int height)
{
    Scene scene{static_cast<double>(std::min(width, height)), {}};
    std::mt19937 generator(20240611);
    double left = 0.02;
    while (left < 0.5) {
        const double right = left + 0.03 + 0.05 * nextUnit(generator);
        const double top = 0.30 + 0.2 * nextUnit(generator);
        const double shade = 90 + 100 * nextUnit(generator);
        scene.buildings.push_back(
            {left, right, top, {shade, shade * 0.92, shade * (0.8 + 0.3 * nextUnit(generator))}});
        left = right + 0.005 + 0.02 * nextUnit(generator);
    }
    return scene;
}

Colour skyAt(double u, double v, double x, double y, const Scene& scene)
{
    Colour sky = mix({60, 110, 190}, {205, 222, 236}, std::clamp(v / 0.55, 0.0, 1.0));
    // Stretching y by 2.5 makes cloud cells flatter than wide; only noise above 0.55 shows, at
    // most 85 % white.
    const double cloud = valueNoise(x, y * 2.5, scene.scale / 6, 1) * 0.7 +
                         valueNoise(x, y * 2.5, scene.scale / 20, 2) * 0.3;
    sky = mix(sky, {245, 245, 248}, std::clamp((cloud - 0.55) * 2.5, 0.0, 0.85));
    // The 1.5 factor squashes the glow horizontally around (0.78, 0.2); the disc edge ramps over
    // 0.005, full at distance 0.04 and gone at 0.045.
    const double sunDistance = std::hypot((u - 0.78) * 1.5, v - 0.2);
    const double glow = std::exp(-sunDistance * sunDistance * 40);
    sky = mix(sky, {255, 236, 190}, glow * 0.8);
    if (sunDistance < 0.045)
        sky = mix(sky, {255, 252, 235}, std::clamp((0.045 - sunDistance) * 200, 0.0, 1.0));
    return sky;
}

Colour groundAt(double v, double horizon, double x, double y, const Scene& scene)
{
    const double depth = std::clamp((v - horizon) / (1 - horizon), 0.0, 1.0);
    Colour ground = mix({120, 140, 95}, {70, 98, 45}, depth);
    const double grass = valueNoise(x, y, scene.scale / 70, 3) * 0.6 +
                         valueNoise(x, y, scene.scale / 250, 4) * 0.4;
    const double patch = valueNoise(x, y, scene.scale / 5, 5);
    ground = mix(ground, {150, 125, 70}, std::clamp((patch - 0.6) * 3, 0.0, 0.7));
    // The factor runs 0.75 to 1.25, so channels can pass 255 until withGrain clamps them.
    for (double& channel : ground)
        channel *= 0.75 + 0.5 * grass;
    return ground;
}

Colour pixelAt(int px, int py, int width, int height, const Scene& scene)
{
    const double x = px, y = py;
    const double u = x / width, v = y / height;
    // The horizon depends on x alone, so each column has one horizon height.
    const double horizon = 0.55 + 0.04 * std::sin(u * 9.4) + 0.03 * valueNoise(x, 0, scene.scale / 8, 6);
    if (v >= horizon) {
        // A lake in the foreground mirrors the sky.
        const double lake = std::hypot((u - 0.62) / 0.22, (v - 0.8) / 0.09);
        if (lake < 1) {
            const double ripple = valueNoise(x, y * 6, scene.scale / 40, 7);
            // Mirroring v and y about the horizon samples the sky above; buildings are not
            // reflected.
            Colour water = skyAt(u, 2 * horizon - v, x, 2 * horizon * height - y, scene);
            water = mix(water, {40, 70, 90}, 0.35 + 0.25 * ripple);
            // Water stays pure until lake reaches 0.9, then fades to ground: at 0.95 the ratio is
            // smoothStep(0.5) = 0.5.
            return mix(water, groundAt(v, horizon, x, y, scene), smoothStep(std::max(0.0, lake - 0.9) * 10));
        }
        return groundAt(v, horizon, x, y, scene);
    }
    // Ground is tested first, so buildings show only above the horizon.
    for (const auto& building : scene.buildings) {
        if (u >= building.left && u < building.right && v >= building.top) {
            const double across = (u - building.left) / (building.right - building.left);
            Colour wall = building.colour;
            for (double& channel : wall)
                channel *= 0.7 + 0.45 * across; // lit from the right
            // Six window columns per wall and sixty rows per picture height; a window fills the
            // right 55 % of its column and the lower half of its row.
            const bool window = std::fmod(across * 6, 1.0) > 0.45 && std::fmod(v * 60, 1.0) > 0.5;
            return window ? mix(wall, {230, 215, 150}, 0.6) : wall;
        }
    }
    return skyAt(u, v, x, y, scene);
}

uint8_t withGrain(double value, int x, int y, int channel)
{
    // Grain in [-5, 5) levels is hashed from position and channel, so it repeats exactly.
    const double grain = (unitHash(x, y, 100 + channel) - 0.5) * 10;
    return static_cast<uint8_t>(std::clamp(std::lround(value + grain), 0L, 255L));
}

} // namespace

SamplePicture makeSamplePicture(int width, int height)
{
    SamplePicture picture{width, height, {}};
    // The size is computed in size_t so large sides do not overflow int; rows fill top to bottom
    // as row() expects.
    picture.rgb.resize(static_cast<size_t>(width) * height * 3);
    const Scene scene = makeScene(width, height);
    uint8_t* out = picture.rgb.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Colour colour = pixelAt(x, y, width, height, scene);
            for (int channel = 0; channel < 3; ++channel)
                *out++ = withGrain(colour[channel], x, y, channel);
        }
    }
    return picture;
}
