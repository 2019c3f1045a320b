#include "startup/Services.h"

Services& Svc()
{
    static Services services;
    return services;
}
