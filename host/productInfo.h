#pragma once

// The product's identity, the same for every call: names, version, the identifier that keys its
// entry in the host's descriptor registry, and what the About dialog shows.

struct ProductInfo {
    const char* productName;
    const char* version;
    const char* shortName;
    const char* productId;
    // Whether further layers of the document are offered to the run (never, in this product).
    bool layerList;
    const char* copyright;   // null: none
    const char* webAddress;  // null: none
};

const ProductInfo& productInfo();
