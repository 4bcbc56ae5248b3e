// Recentring the wall boundary of agents that do not avoid obstacles: it must change nothing an
// agent does, and must leave agents that avoid obstacles the boundary they steer by.

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/nav/crowd_state.h"
#include "engine/nav/mesh_state.h"
#include "nav_fixture.h"

namespace vorx::navtest {
namespace {

constexpr int kAgents = 6;  // the first half drive without avoidance, the rest with it
// At 0.04 s a step, the 400 steps below simulate 16 s.
constexpr float kDt = 0.04f;

// Owns its crowd, so a failed ASSERT that returns early still frees it. A copy would free the same
// crowd twice, which is why the test loops over pointers.
struct Crowd {
    dtCrowd* crowd = dtAllocCrowd();
    ~Crowd() { dtFreeCrowd(crowd); }
    const dtCrowdAgent& agent(int i) const { return *crowd->getAgent(i); }
};

struct Query {
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    ~Query() { dtFreeNavMeshQuery(query); }
};

// Compares three floats bit for bit, with no tolerance: even 0.0 and -0.0 count as different.
bool SameBits(const float* a, const float* b) {
    return std::memcmp(a, b, 3 * sizeof(float)) == 0;
}

class CrowdBoundaryTest : public NavTest {};

// Runs two identically built crowds in lockstep, passing the agents of just one through
// SkipUnusedBoundary, and compares them after each step.
TEST_F(CrowdBoundaryTest, RecentredBoundariesChangeNoPathAndSpareAvoidingAgents) {
    dtNavMesh* navMesh = mesh().state().navMesh;
    Query owned;
    dtNavMeshQuery* query = owned.query;
    ASSERT_EQ(query->init(navMesh, 2048), DT_SUCCESS);
    dtQueryFilter filter;
    Crowd plain, skipping;
    for (Crowd* c : {&plain, &skipping}) {
        ASSERT_TRUE(c->crowd->init(kAgents, 1.0f, navMesh));
        for (int i = 0; i < kAgents; ++i) {
            // Agents swap places in pairs: 0 heads for spawn 3 while 3 heads for spawn 0.
            const Vec3 from = spawn(i), to = spawn((i + 3) % kAgents);
            const float at[3] = {from.x, 0, from.z}, goal[3] = {to.x, 0, to.z};
            const float extent[3] = {4, 4, 4};
            dtPolyRef start = 0, end = 0;
            float snapped[3], target[3];
            query->findNearestPoly(at, extent, &filter, &start, snapped);
            query->findNearestPoly(goal, extent, &filter, &end, target);
            // findNearestPoly can succeed without finding a polygon and then leaves the reference
            // 0, so the references are checked.
            ASSERT_TRUE(start && end);
            // Zeroing also selects query filter type 0, the one fetched by getFilter(0) below.
            dtCrowdAgentParams p{};
            p.radius = 0.5f;
            p.height = 2;
            p.maxAcceleration = 20;
            p.maxSpeed = 6;
            p.collisionQueryRange = 2;
            p.pathOptimizationRange = 15;
            p.updateFlags = DT_CROWD_ANTICIPATE_TURNS;
            if (i >= kAgents / 2) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
            // addAgent returns the slot it filled, or -1. Requiring i lets one index name the same
            // agent in both crowds.
            ASSERT_EQ(c->crowd->addAgent(snapped, &p), i);
            ASSERT_TRUE(c->crowd->requestMoveTarget(i, end, target));
        }
    }

    int recentred = 0;  // steps at which a plain boundary held walls the skipping one did not
    for (int step = 0; step < 400; ++step) {
        // Goes over avoiding agents too, so the call itself must spare them, and comes before
        // update so the crowd plans with the result.
        for (int i = 0; i < kAgents; ++i)
            nav_internal::SkipUnusedBoundary(*skipping.crowd->getEditableAgent(i), query,
                                             skipping.crowd->getFilter(0));
        plain.crowd->update(kDt, nullptr);
        skipping.crowd->update(kDt, nullptr);
        for (int i = 0; i < kAgents; ++i) {
            const dtCrowdAgent &a = plain.agent(i), &b = skipping.agent(i);
            ASSERT_TRUE(SameBits(a.npos, b.npos) && SameBits(a.vel, b.vel))
                << "agent " << i << " moved differently at step " << step;
            ASSERT_EQ(a.corridor.getPathCount(), b.corridor.getPathCount()) << "agent " << i;
            const int segments = a.boundary.getSegmentCount();
            if (i >= kAgents / 2) {
                ASSERT_EQ(b.boundary.getSegmentCount(), segments) << "avoiding agent " << i;
                // A segment is six floats, its two end points.
                for (int s = 0; s < segments; ++s)
                    ASSERT_EQ(std::memcmp(a.boundary.getSegment(s), b.boundary.getSegment(s),
                                          6 * sizeof(float)),
                              0);
            } else if (segments > 0 && b.boundary.getSegmentCount() == 0) {
                // Adds one per agent per step, so the ceiling is 3 * 400 = 1200.
                ++recentred;
            }
        }
    }
    // Without this, the comparisons could pass simply because no boundary was ever emptied.
    EXPECT_GT(recentred, 100) << "the plain agents should have walked past walls";
}

}  // namespace
}  // namespace vorx::navtest
