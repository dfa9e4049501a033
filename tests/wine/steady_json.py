"""A twqueuestat JSON document without what changes from second to second
(the time of the scan, the ages), for comparing two runs."""


def steady(node):
    if isinstance(node, dict):
        return {k: steady(v) for k, v in node.items() if k != "scanned_at" and not k.endswith("_age_seconds")}
    if isinstance(node, list):
        return [steady(v) for v in node]
    return node
