#include "capacity_data/capacity_vehicles.h"

#include "demo_data/demo_traffic_cars.h"

// The demo city's own cars: the capacity scene's traffic promotes the same.
void add_capacity_full_vehicles(demo_folder_additions& additions) { add_demo_traffic_cars(additions); }
