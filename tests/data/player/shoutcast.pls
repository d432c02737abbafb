[playlist]
numberofentries=3
File1=http://main.example.net:8000/stream sid=1
Title1=(#1 - 12/500) Станция
Length1=-1
File2=http://mirror.example.net:8002 sid=8
Title2=(#2 - 3/500) Станция
Length2=-1
File3=http://third.example.net:8000/;
Title3=(#3 - 0/100) Станция
Length3=-1
Version=2
