"""The façade that every command function receives."""

from cluster import Clusters


class Resource:
    """Groups the operations a command may call."""

    def __init__(self, client, region):
        self.clusters = Clusters(client, region)
