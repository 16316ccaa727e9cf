// The demo data set's water pictures: the two scrolling water layers and the
// river strips' foam.
#pragma once
#include <string>

// Writes RUN/textures/water_layer0.dds, water_layer1.dds and riverstrip.dds;
// 0 when all were written.
int picwater_WriteDemo(const std::string& run);
