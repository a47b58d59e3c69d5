/*
 * Gives the product's fixed identity from one function-local constant, built on the first call and
 * shared by every caller.
 */
#include "host/productInfo.h"

#include "pluginapi/pluginProperties.h"

const ProductInfo& productInfo() {
    static const ProductInfo product = {
        "Vorlix",
        "7.5",
        "Vorlix",
        PA_VORLIX_PRODUCT_ID,
        false,
        "Copyright (C) Halvane. All rights reserved.",
        "https://www.halvane.example/vorlix",
    };
    return product;
}
